/*
 * Builds the paths and names behind local changes still waiting for the server, and reads and
 * tidies the ToSend and ToSend/Error folders. PendingIds lists the ids that still wait in ToSend,
 * including copies moved aside in mid-upload, which RestoreSentCopies puts back. Set-aside copies
 * carry a 15-digit stamp that QuarantinedId alone parses; SetAsideNames and SettleSetAside both
 * rely on it. SettleSetAside compares each copy's MD5 with the bytes the server took and deletes
 * matches through RemoveSetAside, which also removes the reason file.
 */
#include "PendingFiles.h"

#include "CollectionsLog.h"
#include "DataFolders.h"
#include "TextFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace PendingFiles {

QString WithDelimiter(const QString& folder)
{
    return folder.isEmpty() ? folder : DataFolders::IncludeTrailingPathDelimiter(folder);
}

QString ToSendFolder(const QString& folder)
{
    return DataFolders::IncludeTrailingPathDelimiter(folder) + QStringLiteral("ToSend/");
}

QString ErrorFolder(const QString& toSendFolder)
{
    return DataFolders::IncludeTrailingPathDelimiter(toSendFolder) + QStringLiteral("Error/");
}

bool FileMd5(const QString& path, QString& digest)
{
    digest.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QCryptographicHash hash(QCryptographicHash::Md5);
    // addData reads the whole device; on a read error digest stays empty, because it was cleared
    // first.
    if (!hash.addData(&file)) return false;
    digest = QString::fromLatin1(hash.result().toHex());
    return true;
}

QString QuarantineStamp(const QDateTime& when)
{
    // Each field has a fixed width (five pairs of digits and three for zzz), so every stamp has 15
    // digits, which is the length QuarantinedId checks.
    return when.toString(QStringLiteral("ddMMyyHHmmsszzz"));
}

QString QuarantineName(const QString& name, const QDateTime& when)
{
    return name + u'.' + QuarantineStamp(when);
}

QString QuarantinedId(const QString& fileName)
{
    // The last dot is used, so an id that holds dots keeps them: "a.b." followed by 15 digits
    // gives "a.b"; "42.tvl" gives empty, because "tvl" is not 15 digits.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0) return QString();
    const QStringView stamp = QStringView(fileName).mid(dot + 1);
    if (stamp.size() != 15) return QString();
    for (const QChar c : stamp)
        if (c < u'0' || c > u'9') return QString();
    return fileName.left(dot).trimmed();
}

QSet<QString> PendingIds(const QString& folder, const QString& extension)
{
    QSet<QString> ids;
    if (folder.isEmpty()) return ids;
    // QDir's name filters ignore letter case, as the upload thread's listing does. A copy
    // moved aside while the upload thread settles it may yet come back: still pending.
    const QString sent = TextFile::SentAsidePath(extension);
    for (const QString& name :
         QDir(ToSendFolder(folder)).entryList({u'*' + extension, u'*' + sent}, QDir::Files)) {
        const qsizetype cut =
            name.endsWith(sent, Qt::CaseInsensitive) ? sent.size() : extension.size();
        // With extension ".tvl", "42.tvl" gives "42". A moved-aside copy loses its longer suffix,
        // so both kinds give the same id.
        ids.insert(name.chopped(cut).trimmed());
    }
    return ids;
}

void RestoreSentCopies(const QString& toSendFolder, const QString& extension)
{
    if (toSendFolder.isEmpty()) return;
    const QString folder = DataFolders::IncludeTrailingPathDelimiter(toSendFolder);
    const QString sent = TextFile::SentAsidePath(extension);
    for (const QString& name : QDir(folder).entryList({u'*' + sent}, QDir::Files))
        TextFile::RestoreSentAside(folder + name.chopped(sent.size() - extension.size()));
}

QStringList SetAsideNames(const QString& errorFolder)
{
    // A reason file ends in ".reason", not a stamp, so the filter drops it; only the copies stay.
    QStringList names = QDir(errorFolder).entryList(QDir::Files, QDir::Name);
    names.removeIf([](const QString& name) { return QuarantinedId(name).isEmpty(); });
    return names;
}

QString ReasonPath(const QString& copyPath)
{
    return copyPath + QStringLiteral(".reason");
}

void SettleSetAside(const QString& errorFolder, const QString& id, const QString& sentMd5)
{
    const QString folder = DataFolders::IncludeTrailingPathDelimiter(errorFolder);
    for (const QString& name : SetAsideNames(folder)) {
        // QuarantinedId trims, so id is trimmed too before the comparison.
        if (QuarantinedId(name) != id.trimmed()) continue;
        const QString path = folder + name;
        // Any other copy holds a change the server has never had (a later edit may have
        // started from the server's version): it keeps waiting for the teacher.
        QString digest;
        // A copy that cannot be read is kept.
        if (!FileMd5(path, digest) || digest != sentMd5) continue;
        if (!RemoveSetAside(path))
            qCWarning(lcCollections).noquote() << "upload: cannot delete" << path;
    }
}

bool RemoveSetAside(const QString& copyPath)
{
    // A copy that is already gone counts as removed; a reason file that cannot be deleted does not
    // change the result.
    if (QFileInfo::exists(copyPath) && !QFile::remove(copyPath)) return false;
    QFile::remove(ReasonPath(copyPath));
    return true;
}

} // namespace PendingFiles
