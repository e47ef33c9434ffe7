#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// One copy of a local change that the server did not take, set aside by the upload thread in
// the ToSend/Error folder of the collections or the rooms folder.
struct TSetAsideCopy
{
    QString Path;      // the copy itself
    QString Id;        // the collection or room it belongs to
    bool Room = false; // else a collection
    QDateTime When;    // when it was set aside
    qint64 Size = 0;
    QString Name;   // a collection's name from its title line; empty for rooms
    QString Reason; // why the server did not take it, when that was known
};

// The teacher's side of the set-aside copies, without widgets: what the main window lists and
// counts, and what it does with one copy. Synchronisation never deletes a copy and is not held
// back by one; only the teacher (SendAgain, Discard) or a later successful upload of the same
// file (which settles it) ends a copy's wait. Any thread; it only touches files.
class TSetAside
{
public:
    // The collections and rooms folders (their ToSend/Error folders are looked into).
    TSetAside(const QString& CollectionsFolder, const QString& RoomsFolder);

    // Every copy waiting for the teacher, newest first.
    QList<TSetAsideCopy> List() const;
    int Count() const;

    // The copy becomes the pending change of its file again: it is written into ToSend, where
    // the upload thread sends it, and leaves Error. Refused (false, and Why tells) while a newer
    // change of the same file waits in ToSend, which it would overwrite.
    bool SendAgain(const TSetAsideCopy& Copy, QString* Why = nullptr) const;
    // Deletes the copy for good.
    bool Discard(const TSetAsideCopy& Copy, QString* Why = nullptr) const;

    // The count of one folder's copies (collections or rooms), given its ToSend folder.
    static int CountIn(const QString& ToSendFolder);
    // One copy as listed; Room tells the kind. False when the path is no set-aside copy.
    static bool Read(const QString& CopyPath, bool Room, TSetAsideCopy& Copy);

private:
    // The copy must be a set-aside copy of one of the two folders.
    bool Owns(const TSetAsideCopy& Copy) const;
    QString ToSendOf(bool Room) const;

    QString FCollectionsFolder;
    QString FRoomsFolder;
};
