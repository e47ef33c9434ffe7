/*
 * Reads and writes UTF-8 text files. Decoding drops a leading byte-order mark; encoding adds one
 * and ends every line with CR LF. Plain writes go through QSaveFile, which writes a temporary file
 * and replaces the target only on commit. The upload-copy part keeps a main file and its ToSend
 * copy in step: WriteWithUploadCopy writes both and commits the copy first. RemoveIfUnchanged
 * deletes a sent copy only after moving it to the .sent name and finding the sent bytes there.
 * RestoreSentAside puts back a copy that was left aside.
 */
#include "TextFile.h"

#include <optional>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace TextFile {

namespace {
constexpr char kBom[] = "\xEF\xBB\xBF";
}

QString DecodeUtf8(const QByteArray& bytes)
{
    QByteArrayView view(bytes);
    if (view.startsWith(QByteArrayView(kBom, 3)))
        view = view.sliced(3);
    return QString::fromUtf8(view);
}

QByteArray EncodeUtf8Bom(const QStringList& lines)
{
    QByteArray out(kBom, 3);
    for (const QString& line : lines) {
        out += line.toUtf8();
        // The last line gets CR LF too. SplitLines drops the empty line this would leave, so lines
        // read back match the lines written.
        out += "\r\n";
    }
    return out;
}

QByteArray EncodeUtf8Bom(const QString& text)
{
    return QByteArray(kBom, 3) + text.toUtf8();
}

bool ReadText(const QString& path, QString& text)
{
    text.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    text = DecodeUtf8(file.readAll());
    return true;
}

bool ReadLines(const QString& path, QStringList& lines)
{
    QString text;
    const bool ok = ReadText(path, text);
    // On a failed read the text is empty, so lines also ends up empty.
    lines = SplitLines(text);
    return ok;
}

bool ReadFirstLine(const QString& path, QString& line)
{
    line.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // A line ended by CR alone is cut by SplitLines below.
    const QByteArray head = file.readLine(64 * 1024);
    if (file.error() != QFile::NoError) return false;
    line = SplitLines(DecodeUtf8(head)).value(0);
    return true;
}

bool WriteBytes(const QString& path, const QByteArray& bytes, QString* errorText)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (errorText)
            *errorText = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

bool WriteLines(const QString& path, const QStringList& lines, QString* errorText)
{
    return WriteBytes(path, EncodeUtf8Bom(lines), errorText);
}

QStringList SplitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            // Example: "a\r\n\nb" gives "a" at the CR (the LF after it is skipped), "" at the
            // second LF, and "b" after the loop. "\r\r\n" gives two empty lines.
            lines.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

// ---- files with an upload copy

namespace {

std::optional<QByteArray> ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

QString Failure(const QFileDevice& file)
{
    return file.fileName() + QStringLiteral(" (") + file.errorString() + u')';
}

} // namespace

bool WriteWithUploadCopy(const QString& mainPath, const QString& toSendPath,
                         const QByteArray& bytes, QString* errorText)
{
    const auto fail = [errorText](const QString& why) {
        if (errorText) *errorText = why;
        return false;
    };
    QDir().mkpath(QFileInfo(toSendPath).absolutePath());
    QSaveFile toSend(toSendPath);
    QSaveFile file(mainPath);
    // Both temporary files are fully written before either is committed, so a write error leaves
    // both targets as they were.
    for (QSaveFile* target : {&toSend, &file}) {
        if (!target->open(QIODevice::WriteOnly) || target->write(bytes) != bytes.size())
            return fail(Failure(*target));
    }
    // The copy's current contents are read before its commit, so they can be written back if the
    // main file's commit then fails. When there was no copy before, the new one is removed
    // instead.
    const std::optional<QByteArray> previous = ReadAll(toSendPath);
    if (!toSend.commit()) return fail(Failure(toSend));
    if (!file.commit()) {
        const QString why = Failure(file);
        const bool undone =
            previous ? WriteBytes(toSendPath, *previous) : QFile::remove(toSendPath);
        if (!undone) return fail(why + QStringLiteral("; the upload copy could not be taken back"));
        return fail(why);
    }
    return true;
}

QString SentAsidePath(const QString& path)
{
    return path + QStringLiteral(".sent");
}

void RestoreSentAside(const QString& path)
{
    const QString aside = SentAsidePath(path);
    // rename never replaces a file.
    if (QFileInfo::exists(aside) && !QFile::rename(aside, path)) QFile::remove(aside);
}

TRemoved RemoveIfUnchanged(const QString& path, const QByteArray& bytes)
{
    const QString aside = SentAsidePath(path);
    RestoreSentAside(path);
    // A copy left at the .sent name by an interrupted call is settled first, because the rename
    // below cannot replace an existing file.
    if (!QFileInfo::exists(path)) return TRemoved::Missing;
    if (!QFile::rename(path, aside)) return TRemoved::Failed;
    const std::optional<QByteArray> held = ReadAll(aside);
    // A moved copy that cannot be read back counts as Changed and is restored like one.
    if (held && *held == bytes) {
        if (QFile::remove(aside)) return TRemoved::Removed;
        // Not deletable: it goes back where it was, unless a newer save is there.
        RestoreSentAside(path);
        return TRemoved::Failed;
    }
    // A newer save at path makes the moved file older still: then it goes.
    RestoreSentAside(path);
    return TRemoved::Changed;
}

} // namespace TextFile
