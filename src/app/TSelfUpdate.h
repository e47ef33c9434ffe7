#pragma once

#include <QByteArray>
#include <QString>

// Putting a downloaded version of the program in place of the running one. The running file
// stays beside the new one as base + ".old" (base: the name without its extension), and
// nothing is replaced unless the whole announced download arrived and unpacks: a broken
// download never leaves a broken program behind.
namespace TSelfUpdate {

// "a.b.exe" gives "a.b", "tavlora" stays "tavlora".
QString BaseName(const QString& fileName);
// Bytes per second, 0 while no millisecond has passed.
qint64 Speed(qint64 bytesRead, qint64 elapsedMs);

enum class TResult
{
    Installed,
    SizeUnknown, // no size was announced (0 or none)
    Incomplete,  // fewer or more bytes than announced came
    Damaged,     // the bytes are not one whole zlib stream, or it holds nothing
    WriteFailed, // the new file could not be written or put in place; the old one still runs
};
// The language key of a result's explanation for the user.
QString ResultKey(TResult result);

// The completion step: checks the download against the announced size, unpacks it, writes the
// new program beside the running one with the same permissions, then swaps the names.
TResult Install(const QString& exePath, const QByteArray& stream, qint64 announcedSize);

} // namespace TSelfUpdate
