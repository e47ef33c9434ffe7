/*
 * Checks a downloaded, zlib-packed program and swaps it into the running executable's place with
 * two renames, with small helpers for file names, transfer speed and result texts. Install checks
 * the size, unpacks, writes ".new", moves the running file to ".old" and then moves the new one
 * onto its name; a later failing step removes ".new" and, if needed, moves the old program back.
 */
#include "TSelfUpdate.h"

#include "AppStoreLog.h"
#include "TextFile.h"
#include "ZlibStream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace TSelfUpdate {

QString BaseName(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot < 0 ? fileName : fileName.left(dot);
}

qint64 Speed(qint64 bytesRead, qint64 elapsedMs)
{
    // Multiplied before dividing so the fraction is kept: 1500 bytes in 300 ms gives 5000 bytes
    // per second.
    return elapsedMs > 0 ? bytesRead * 1000 / elapsedMs : 0;
}

QString ResultKey(TResult result)
{
    switch (result) {
    case TResult::Installed: return QStringLiteral("Restart_Application");
    case TResult::SizeUnknown: return QStringLiteral("UpdateSizeUnknown");
    case TResult::Incomplete: return QStringLiteral("UpdateIncomplete");
    case TResult::Damaged: return QStringLiteral("UpdateDamaged");
    case TResult::WriteFailed: return QStringLiteral("UpdateWriteFailed");
    }
    // Reached only for a value outside the enumeration, whose empty key names no text.
    return QString();
}

TResult Install(const QString& exePath, const QByteArray& stream, qint64 announcedSize)
{
    if (announcedSize <= 0) return TResult::SizeUnknown;
    if (stream.size() != announcedSize) {
        qCWarning(lcAppStore) << "update: got" << stream.size() << "bytes of" << announcedSize;
        return TResult::Incomplete;
    }
    QByteArray program;
    if (!ZlibStream::Decompress(stream, program) || program.isEmpty()) {
        qCWarning(lcAppStore) << "update: the download is no zlib stream";
        return TResult::Damaged;
    }

    const QFileInfo exe(exePath);
    const QDir folder = exe.absoluteDir();
    const QString newPath = exe.absoluteFilePath() + QStringLiteral(".new");
    // The ".old" name replaces the extension ("tavlora.exe" gives "tavlora.old"), while ".new" is
    // added to the full name ("tavlora.exe.new").
    const QString oldPath = folder.filePath(BaseName(exe.fileName()) + QStringLiteral(".old"));

    // Clears a leftover from a previous run so the write starts from nothing.
    QFile::remove(newPath);
    // Written whole and on the disk before the renames, so a crash or a power cut never leaves
    // half a program in the running one's place.
    QString error;
    if (!TextFile::WriteBytes(newPath, program, &error)) {
        qCWarning(lcAppStore) << "update: cannot write" << newPath << error;
        return TResult::WriteFailed;
    }
    if (!QFile::setPermissions(newPath, QFile::permissions(exe.absoluteFilePath()))) {
        QFile::remove(newPath);
        return TResult::WriteFailed;
    }

    // Only one old copy is kept; the previous one is removed so that the rename can take its name.
    QFile::remove(oldPath);
    if (!QFile::rename(exe.absoluteFilePath(), oldPath)) {
        qCWarning(lcAppStore) << "update: cannot move the running program to" << oldPath;
        QFile::remove(newPath);
        return TResult::WriteFailed;
    }
    if (!QFile::rename(newPath, exe.absoluteFilePath())) {
        qCWarning(lcAppStore) << "update: cannot put the new program in place";
        // Puts the running program back under its own name, so a failed swap leaves the program as
        // it was.
        QFile::rename(oldPath, exe.absoluteFilePath());
        QFile::remove(newPath);
        return TResult::WriteFailed;
    }
    return TResult::Installed;
}

} // namespace TSelfUpdate
