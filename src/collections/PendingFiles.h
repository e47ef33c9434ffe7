#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

// The local changes that have not reached the server yet: the copies in a folder's ToSend
// subfolder, which synchronisation keeps its hands off, and the copies the upload thread set
// aside in ToSend/Error when the server did not take them, which wait for the teacher (send
// again or discard) and hold nothing back.
namespace PendingFiles {

// A folder with its trailing delimiter; an empty one stays empty (it must never read as "/").
QString WithDelimiter(const QString& folder);
// "ToSend/" and "Error/", appended to a folder with its trailing delimiter.
QString ToSendFolder(const QString& folder);
QString ErrorFolder(const QString& toSendFolder);

// The MD5 digest of a file's bytes, 32 lower-case hexadecimal digits; false when it cannot be
// read.
bool FileMd5(const QString& path, QString& digest);

// The time stamp of a quarantined copy: ddMMyyHHmmsszzz, 15 digits.
QString QuarantineStamp(const QDateTime& when);
// The name of a quarantined copy: the pending file's name without its extension, "." and the
// stamp. Dropping the extension keeps the upload thread from picking it up again.
QString QuarantineName(const QString& name, const QDateTime& when);
// The identifier a quarantined copy belongs to: the part before its last "." (blanks at both
// ends removed) when the part after it is a 15-digit stamp; empty for any other name.
QString QuarantinedId(const QString& fileName);

// Identifiers of the folder's files whose local change waits in ToSend: a copy
// "<id><extension>" there (extension compared without regard to case). A copy set aside in
// ToSend/Error does not count: the server's copy is not held back for it.
QSet<QString> PendingIds(const QString& folder, const QString& extension);
// Puts back the copies of a ToSend folder that an upload left moved aside when the program
// stopped half way (see TextFile::RemoveIfUnchanged).
void RestoreSentCopies(const QString& toSendFolder, const QString& extension);

// The set-aside copies directly in an Error folder (names QuarantinedId reads), sorted.
QStringList SetAsideNames(const QString& errorFolder);
// Next to a set-aside copy: one UTF-8 line saying why the server did not take it.
QString ReasonPath(const QString& copyPath);
// After the server took the file id with bytes of digest sentMd5: its set-aside copies that
// hold those very bytes have arrived and go; every other copy stays, still waiting.
void SettleSetAside(const QString& errorFolder, const QString& id, const QString& sentMd5);
// Deletes a set-aside copy and its reason; false when the copy is still there.
bool RemoveSetAside(const QString& copyPath);

} // namespace PendingFiles
