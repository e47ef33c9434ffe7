#include "TRoomFile.h"

#include "LessonsLog.h"
#include "TextFile.h"
#include "TNameValueList.h"
#include "TTVLApiClient.h"

#include <QDir>
#include <QFileInfo>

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

bool TRoomFile::Save(const QString& roomsFolder, const QString& roomId,
                     const TNameValueList& params, QString* errorText)
{
    // The id becomes a file name: nothing but ten digits gets that far.
    if (!TTVLApiClient::Check10Digit(roomId)) {
        if (errorText) *errorText = QStringLiteral("not a room id: ") + roomId;
        return false;
    }
    const QStringList lines = Lines(params);
    const QDir folder(roomsFolder);
    const QString toSend = folder.filePath(QStringLiteral("ToSend"));
    QDir().mkpath(toSend);
    QString error;
    const bool saved = TextFile::WriteLines(folder.filePath(FileName(roomId)), lines, &error) &&
                       TextFile::WriteLines(QDir(toSend).filePath(FileName(roomId)), lines,
                                            &error);
    if (!saved) {
        qCWarning(lcLessons).noquote() << "the room file of" << roomId << "was not saved:" << error;
        if (errorText) *errorText = error;
    }
    return saved;
}
