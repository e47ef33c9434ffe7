#include "TRoomFile.h"

#include "LessonsLog.h"
#include "TextFile.h"
#include "TNameValueList.h"
#include "TTVLApiClient.h"

#include <optional>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace {

// The entries of a list as they would be written, by name without regard to letter case; the
// first line of a name counts, as for a reader of the list.
struct TEntries
{
    QStringList Order;
    QHash<QString, QString> Lines;

    explicit TEntries(const TNameValueList& list)
    {
        for (int i = 0; i < list.Count(); ++i) {
            const QString line = list.Line(i);
            if (line.trimmed().isEmpty()) continue;
            if (line.contains(u'=') && list.ValueFromIndex(i).isEmpty()) continue;
            const QString key = list.Name(i).toLower();
            if (Lines.contains(key)) continue;
            Order.append(key);
            Lines.insert(key, line);
        }
    }
    bool Has(const QString& key) const { return Lines.contains(key); }
};

} // namespace

QString TRoomFile::FileName(const QString& roomId)
{
    return roomId + QStringLiteral(".room");
}

bool TRoomFile::Load(const QString& path, TNameValueList& params)
{
    if (!QFileInfo(path).isFile()) return false;
    QStringList lines;
    if (!TextFile::ReadLines(path, lines)) {
        qCWarning(lcLessons) << "cannot read the room file" << path;
        return false;
    }
    params = TNameValueList(lines);
    return true;
}

QStringList TRoomFile::Lines(const TNameValueList& params)
{
    QStringList lines;
    for (int i = 0; i < params.Count(); ++i) {
        const QString line = params.Line(i);
        if (line.trimmed().isEmpty()) continue;
        if (line.contains(u'=') && params.ValueFromIndex(i).isEmpty()) continue;
        lines.append(line);
    }
    return lines;
}

QString TRoomFile::OneLine(const QString& value)
{
    QString line = value;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(u'\r', u' ');
    line.replace(u'\n', u' ');
    return line;
}

bool TRoomFile::Save(const QString& roomsFolder, const QString& roomId,
                     const TNameValueList& params, QString* errorText)
{
    // The id becomes a file name: nothing but ten digits gets that far.
    if (!TTVLApiClient::Check10Digit(roomId)) {
        if (errorText) *errorText = QStringLiteral("not a room id: ") + roomId;
        return false;
    }
    const QDir folder(roomsFolder);
    QString error;
    // Both or neither: a room file changed without its upload copy would never reach the
    // server, and the next synchronisation would bring the server's over it.
    const bool saved = TextFile::WriteWithUploadCopy(
        folder.filePath(FileName(roomId)),
        QDir(folder.filePath(QStringLiteral("ToSend"))).filePath(FileName(roomId)),
        TextFile::EncodeUtf8Bom(Lines(params)), &error);
    if (!saved) {
        qCWarning(lcLessons).noquote() << "the room file of" << roomId << "was not saved:" << error;
        if (errorText) *errorText = error;
    }
    return saved;
}

TNameValueList TRoomFile::Merge(const TNameValueList& base, const TNameValueList& mine,
                                const TNameValueList& onDisk)
{
    const TEntries b(base), m(mine), d(onDisk);
    QStringList out;
    for (const QString& key : d.Order) {
        if (m.Has(key))
            // Changed (or added) by this writer: its line; else the file's, which the other
            // writer may have changed.
            out.append(m.Lines.value(key) != b.Lines.value(key) ? m.Lines.value(key)
                                                                : d.Lines.value(key));
        else if (!b.Has(key))
            out.append(d.Lines.value(key)); // the other writer's, never seen here
        // else: this writer removed it
    }
    for (const QString& key : m.Order) {
        if (d.Has(key)) continue;
        // Untouched here and gone from the file: the other writer removed it.
        if (b.Has(key) && b.Lines.value(key) == m.Lines.value(key)) continue;
        out.append(m.Lines.value(key));
    }
    return TNameValueList(out);
}

bool TRoomFile::SaveMerged(const QString& roomsFolder, const QString& roomId,
                           TNameValueList& params, TNameValueList& base, QString* errorText)
{
    TNameValueList merged(Lines(params));
    // The file as it is now, read once: merged with, and compared against.
    std::optional<QByteArray> held;
    const QString path = QDir(roomsFolder).filePath(FileName(roomId));
    if (TTVLApiClient::Check10Digit(roomId) && QFileInfo(path).isFile()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) held = file.readAll();
    }
    if (held)
        merged =
            Merge(base, params, TNameValueList(TextFile::SplitLines(TextFile::DecodeUtf8(*held))));
    // The file holds this very text already, and its upload copy was written with it (or the
    // server sent it): writing again would only send the server what it has.
    const bool same = held && TextFile::EncodeUtf8Bom(Lines(merged)) == *held;
    if (!same && !Save(roomsFolder, roomId, merged, errorText)) return false;
    params = merged;
    base = merged;
    return true;
}

bool TRoomFile::CreateIfMissing(const QString& roomsFolder, const QString& roomId,
                                const QString& roomName)
{
    if (!TTVLApiClient::Check10Digit(roomId) || roomsFolder.isEmpty()) return false;
    const QString path = QDir(roomsFolder).filePath(FileName(roomId));
    if (QFileInfo::exists(path)) return false;
    QString error;
    if (!TextFile::WriteLines(path, {QStringLiteral("NameRoom=") + OneLine(roomName)}, &error)) {
        qCWarning(lcLessons).noquote() << "the room file of" << roomId << "was not made:" << error;
        return false;
    }
    return true;
}
