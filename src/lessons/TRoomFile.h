#pragma once

#include <QString>
#include <QStringList>

class TNameValueList;

// The room file "<room id>.room" in the rooms folder: name=value lines, UTF-8 with a byte-order
// mark and CR LF line ends, in the order of the writer's list. The live room and the room
// details both keep a lesson's settings in it. Entries nobody here knows are read and written
// back unchanged; an entry whose value is empty is left out.
//
// Two writers hold the same file, each its own list loaded at its own time. A writer saves
// with SaveMerged: the file is read again and only what this writer changed since it last read
// or wrote the file (its base) goes over what is there now, so neither drops the keys the other
// wrote meanwhile, and a key a writer removed stays removed.
class TRoomFile
{
public:
    // "<id>.room".
    static QString FileName(const QString& roomId);
    // Reads the file into params (replacing them); false, params untouched, when it cannot be
    // read (a missing file leaves the lesson's parameters as they are).
    static bool Load(const QString& path, TNameValueList& params);
    // Writes the list as it is into <rooms folder><id>.room and <rooms folder>ToSend/<id>.room,
    // from where the upload thread sends it (TextFile::WriteWithUploadCopy: both or neither).
    // False when the id is not ten digits or a write failed (the old files then stay as they
    // were); errorText says why.
    static bool Save(const QString& roomsFolder, const QString& roomId,
                     const TNameValueList& params, QString* errorText = nullptr);
    // Reads the file again, merges (Merge) and saves the result as Save does. On success params
    // and base both become what was written. A file that is missing or cannot be read holds
    // nobody else's changes: params are written as they are. When the merge gives the file's
    // very bytes nothing is written and no upload is queued.
    static bool SaveMerged(const QString& roomsFolder, const QString& roomId,
                           TNameValueList& params, TNameValueList& base,
                           QString* errorText = nullptr);
    // The three-way merge of one writer's save. base: the file as this writer last read or
    // wrote it; mine: the writer's list now; onDisk: the file now. Entries keep the file's
    // order, this writer's new ones follow in its order. Per name: changed or added by this
    // writer, its line; removed by this writer, gone; untouched by it, the file's line (which
    // the other writer may have changed, added or removed).
    static TNameValueList Merge(const TNameValueList& base, const TNameValueList& mine,
                                const TNameValueList& onDisk);
    // The rooms list's file of a room that has none yet: the name alone, and no ToSend copy
    // (the service made the room with that very line). False when the id is no room id, a file
    // is there already, or it could not be written.
    static bool CreateIfMissing(const QString& roomsFolder, const QString& roomId,
                                const QString& roomName);
    // The lines as written: entries without a value are left out.
    static QStringList Lines(const TNameValueList& params);
    // A value as one line of the file: line breaks become blanks, so a value cannot add an
    // entry of its own.
    static QString OneLine(const QString& value);
};
