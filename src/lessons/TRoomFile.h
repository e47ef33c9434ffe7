#pragma once

#include <QString>

class TNameValueList;

// The room file "<room id>.room" in the rooms folder: name=value lines, UTF-8 with a byte-order
// mark and CR LF line ends, in the order of the writer's list. The live room and the room
// details both keep a lesson's settings in it. Entries nobody here knows are read and written
// back unchanged; an entry whose value is empty is left out.
class TRoomFile
{
public:
    // "<id>.room".
    static QString FileName(const QString& roomId);
    // Reads the file into params (replacing them); false, params untouched, when it cannot be
    // read (a missing file leaves the lesson's parameters as they are).
    static bool Load(const QString& path, TNameValueList& params);
    // Writes the list into <rooms folder><id>.room and <rooms folder>ToSend/<id>.room, from where
    // the upload thread sends it. False when the id is not ten digits or a write failed (an old
    // file then stays whole); errorText says why.
    static bool Save(const QString& roomsFolder, const QString& roomId,
                     const TNameValueList& params, QString* errorText = nullptr);
    // The lines as written: entries without a value are left out.
    static QStringList Lines(const TNameValueList& params);
};
