#pragma once

#include <QString>
#include <QStringList>

// Collection files the browser writes itself (a new collection, an import, a rename): the
// file encoding of every collection (UTF-8 with byte-order mark, CR LF), the upload copy in
// the folder's ToSend first. Widget-free.
namespace CollectionFiles {

// <Folder><CollectionID>.tvl
QString FilePath(const QString& Folder, const QString& CollectionID);
bool Exists(const QString& Folder, const QString& CollectionID);

// Writes the file into Folder's ToSend and into Folder, each replaced whole. Both or neither:
// when the second write fails the upload copy is taken back, so the server is never sent what
// the folder does not hold. Error (when given) says why.
bool Write(const QString& Folder, const QString& CollectionID, const QStringList& Lines,
           QString* Error = nullptr);

// A collection file as a rename sees it: the title line's name (the identifier when the file
// has no title line), the kind line after it (EPD when there is none), and the rest.
struct TRenameParts
{
    QString Name;
    QString Kind;
    QStringList Rest;
};
bool ReadForRename(const QString& Folder, const QString& CollectionID, TRenameParts& Parts);
// "#" + the new name, "#" + the kind, then the rest.
QStringList RenamedLines(const TRenameParts& Parts, const QString& NewName);

// A puzzle line after the board editor: the edited position with the operations the line had
// (best move, move limit, markers...), which the editor does not show. A line without
// operations (or with only a FEN's two counters) becomes the editor's text as it is.
QString EditedPuzzleLine(const QString& OldLine, const QString& Position);

} // namespace CollectionFiles
