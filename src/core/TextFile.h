#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The one reader and writer of the project's text files: UTF-8 with a byte-order mark and
// CR LF line ends (collections, rooms, lists, language tables).
namespace TextFile {

// Decodes UTF-8 text; a leading byte-order mark is dropped.
QString DecodeUtf8(const QByteArray& bytes);
// The lines as UTF-8 with a byte-order mark, every line ended by CR LF.
QByteArray EncodeUtf8Bom(const QStringList& lines);
QByteArray EncodeUtf8Bom(const QString& text);

// Reads a whole file; false (and an empty text) when it cannot be read.
bool ReadText(const QString& path, QString& text);
bool ReadLines(const QString& path, QStringList& lines);

// Writes through QSaveFile so a crash never leaves half a file. On failure the old file stays
// and errorText (when given) says why.
bool WriteBytes(const QString& path, const QByteArray& bytes, QString* errorText = nullptr);
bool WriteLines(const QString& path, const QStringList& lines, QString* errorText = nullptr);

// The first line of a file (a collection's title) without reading the rest; its byte-order
// mark dropped. At most 64 KiB are read for it. False (and an empty line) when the file
// cannot be read.
bool ReadFirstLine(const QString& path, QString& line);

// Splits a text into lines at CR LF, LF or CR; a final line end adds no empty line.
QStringList SplitLines(const QString& text);

// ---- files with an upload copy

// Writes bytes to toSendPath (the copy the upload thread sends) and to mainPath, each replaced
// whole. Both are written in full before either is replaced, the upload copy is replaced first
// (a change in the folder is never without its way to the server), and it is taken back when
// the main file cannot be replaced, so the server is never sent what the folder does not hold.
// The upload copy's folder is made when missing. On failure errorText (when given) names the
// file and why.
bool WriteWithUploadCopy(const QString& mainPath, const QString& toSendPath,
                         const QByteArray& bytes, QString* errorText = nullptr);

enum class TRemoved
{
    Removed, // it held the bytes and is gone
    Changed, // it holds something else (saved again meanwhile) and stays
    Missing, // there was no file
    Failed,  // it could not be moved or deleted and stays
};
// Deletes a sent upload copy only while it holds exactly bytes. The file is first moved aside
// and compared there, so a save that lands meanwhile makes a new file instead of being
// deleted with the old one.
TRemoved RemoveIfUnchanged(const QString& path, const QByteArray& bytes);
// Where RemoveIfUnchanged moves the file while it compares: path + ".sent".
QString SentAsidePath(const QString& path);
// A copy left moved aside by a run that stopped half way goes back to path, unless a newer
// save has taken its place (then it is older and goes).
void RestoreSentAside(const QString& path);

} // namespace TextFile
