/*
 * Lists, counts, sends again and discards the copies of local changes that were set aside in the
 * Error folder of the collections' and the rooms' ToSend folders. Every call works out the ToSend
 * folder from one of the two folders given at construction, then its Error folder through
 * PendingFiles. Read turns one file into a TSetAsideCopy: the id and time stamp come from the file
 * name, the title from the first line, and the reason from a file beside it. SendAgain and Discard
 * act only on a copy that Owns accepts.
 */
#include "TSetAside.h"

#include "CollectionsLog.h"
#include "PendingFiles.h"
#include "TextFile.h"

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Enough for a title line or a reason; a copy is never read whole to be listed.
constexpr qint64 kHeadBytes = 4096;

QString Extension(bool room)
{
    return room ? QStringLiteral(".room") : QStringLiteral(".tvl");
}

// Reads at most kHeadBytes and keeps the text before the first line break, trimmed. A file that
// cannot be opened, such as a missing reason file, gives an empty string.
QString FirstLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    const QString text = TextFile::DecodeUtf8(file.read(kHeadBytes));
    return text.section(u'\n', 0, 0).trimmed();
}

} // namespace

TSetAside::TSetAside(const QString& CollectionsFolder, const QString& RoomsFolder)
    : FCollectionsFolder(PendingFiles::WithDelimiter(CollectionsFolder)),
      FRoomsFolder(PendingFiles::WithDelimiter(RoomsFolder))
{
}

QString TSetAside::ToSendOf(bool Room) const
{
    const QString& folder = Room ? FRoomsFolder : FCollectionsFolder;
    // An empty folder gives an empty string, and List, Count and Owns skip that kind rather than
    // look anywhere.
    return folder.isEmpty() ? QString() : PendingFiles::ToSendFolder(folder);
}

bool TSetAside::Read(const QString& CopyPath, bool Room, TSetAsideCopy& Copy)
{
    const QFileInfo info(CopyPath);
    const QString id = PendingFiles::QuarantinedId(info.fileName());
    // On false, Copy is left as the caller passed it, because the reset below comes only after
    // both checks.
    if (id.isEmpty() || !info.isFile()) return false;
    Copy = TSetAsideCopy();
    Copy.Path = info.absoluteFilePath();
    Copy.Id = id;
    Copy.Room = Room;
    Copy.Size = info.size();
    // The last 15 characters of the name are the stamp: dd, MM, yy, HH, mm and ss take 2 each and
    // zzz takes 3, so 6×2+3 = 15. When it does not parse, the file's modification time is used.
    QDateTime when =
        QDateTime::fromString(info.fileName().right(15), QStringLiteral("ddMMyyHHmmsszzz"));
    // Two-digit years read as 19yy; every copy was made in this century.
    if (when.isValid() && when.date().year() < 2000) when = when.addYears(100);
    Copy.When = when.isValid() ? when : info.lastModified();
    // A room copy always keeps Name empty. A collection copy gets a Name only when its first line
    // starts with "#", and then Name is that line without the "#".
    if (!Room) {
        const QString title = FirstLine(CopyPath);
        if (title.startsWith(u'#')) Copy.Name = title.mid(1);
    }
    Copy.Reason = FirstLine(PendingFiles::ReasonPath(CopyPath));
    return true;
}

QList<TSetAsideCopy> TSetAside::List() const
{
    QList<TSetAsideCopy> copies;
    // Collections come first, then rooms. The stable sort keeps that gathering order among copies
    // with equal times.
    for (const bool room : {false, true}) {
        const QString toSend = ToSendOf(room);
        if (toSend.isEmpty()) continue;
        const QString errorFolder = PendingFiles::ErrorFolder(toSend);
        for (const QString& name : PendingFiles::SetAsideNames(errorFolder)) {
            TSetAsideCopy copy;
            // A name that Read refuses (no id, or not a plain file) is left out without a message.
            if (Read(errorFolder + name, room, copy)) copies.append(copy);
        }
    }
    std::stable_sort(
        copies.begin(), copies.end(),
        [](const TSetAsideCopy& a, const TSetAsideCopy& b) { return a.When > b.When; });
    return copies;
}

int TSetAside::Count() const
{
    int count = 0;
    for (const bool room : {false, true}) {
        const QString toSend = ToSendOf(room);
        if (!toSend.isEmpty()) count += CountIn(toSend);
    }
    return count;
}

// Counts names only and opens no file, so it needs just a ToSend path. That is why it is static.
int TSetAside::CountIn(const QString& ToSendFolder)
{
    if (ToSendFolder.isEmpty()) return 0;
    return int(PendingFiles::SetAsideNames(PendingFiles::ErrorFolder(ToSendFolder)).size());
}

bool TSetAside::Owns(const TSetAsideCopy& Copy) const
{
    const QString toSend = ToSendOf(Copy.Room);
    if (toSend.isEmpty()) return false;
    const QFileInfo info(Copy.Path);
    // Only a copy of the folder's own Error folder, named as a copy of this file.
    return QDir::cleanPath(info.absolutePath()) ==
               QDir::cleanPath(QFileInfo(PendingFiles::ErrorFolder(toSend)).absoluteFilePath()) &&
           !Copy.Id.isEmpty() && PendingFiles::QuarantinedId(info.fileName()) == Copy.Id;
}

bool TSetAside::SendAgain(const TSetAsideCopy& Copy, QString* Why) const
{
    const auto fail = [Why](const QString& text) {
        if (Why) *Why = text;
        return false;
    };
    if (!Owns(Copy)) return fail(QStringLiteral("not a set-aside copy"));
    const QString target = ToSendOf(Copy.Room) + Copy.Id + Extension(Copy.Room);
    // Refused rather than overwritten. The teacher can still discard this copy or send it again
    // after that change has gone.
    if (QFileInfo::exists(target))
        return fail(QStringLiteral("a newer change of this file is waiting to be sent"));
    QFile file(Copy.Path);
    if (!file.open(QIODevice::ReadOnly)) return fail(file.errorString());
    const QByteArray bytes = file.readAll();
    file.close();
    QString error;
    // The copy is removed only after the write reports success, so a failed write keeps it in
    // Error.
    if (!TextFile::WriteBytes(target, bytes, &error)) return fail(error);
    // Once in ToSend the copy is pending again; should it fail to go here, the upload that
    // takes the same bytes removes it.
    if (!PendingFiles::RemoveSetAside(Copy.Path))
        qCWarning(lcCollections).noquote() << "set aside: cannot delete" << Copy.Path;
    qCInfo(lcCollections).noquote() << "set aside:" << Copy.Path << "is sent again";
    return true;
}

bool TSetAside::Discard(const TSetAsideCopy& Copy, QString* Why) const
{
    if (!Owns(Copy)) {
        if (Why) *Why = QStringLiteral("not a set-aside copy");
        return false;
    }
    // Discarding never touches ToSend, so a pending change of the same file stays pending.
    if (!PendingFiles::RemoveSetAside(Copy.Path)) {
        if (Why) *Why = QStringLiteral("the copy cannot be deleted");
        return false;
    }
    qCInfo(lcCollections).noquote() << "set aside:" << Copy.Path << "discarded";
    return true;
}
