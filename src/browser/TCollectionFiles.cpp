/*
 * Reads and writes the browser's .tvl collection files inside a collections folder. Write encodes
 * the lines as UTF-8 with a BOM and has TextFile write the ToSend upload copy and the folder file
 * together. ReadForRename splits a file into its title, its kind and the rest, and RenamedLines
 * joins them again under a new title. EditedPuzzleLine joins a position from the board editor to
 * the operations of the old line.
 */
#include "TCollectionFiles.h"

#include "BrowserLog.h"
#include "PendingFiles.h"
#include "TCollectionImport.h"
#include "TextFile.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace CollectionFiles {

QString FilePath(const QString& Folder, const QString& CollectionID)
{
    // The ID becomes the file name with a .tvl extension, appended to the folder after its
    // delimiter.
    return PendingFiles::WithDelimiter(Folder) + CollectionID + QStringLiteral(".tvl");
}

bool Exists(const QString& Folder, const QString& CollectionID)
{
    // An empty folder or ID means no file, without touching the disk.
    return !Folder.isEmpty() && !CollectionID.isEmpty() &&
           QFileInfo(FilePath(Folder, CollectionID)).isFile();
}

bool Write(const QString& Folder, const QString& CollectionID, const QStringList& Lines,
           QString* Error)
{
    if (Folder.isEmpty() || CollectionID.isEmpty()) {
        if (Error) *Error = QStringLiteral("no collections folder");
        return false;
    }
    const QString file = FilePath(Folder, CollectionID);
    // The upload copy has the same file name inside the folder's ToSend subfolder.
    const QString toSend = FilePath(PendingFiles::ToSendFolder(Folder), CollectionID);
    QString why;
    if (!TextFile::WriteWithUploadCopy(file, toSend, TextFile::EncodeUtf8Bom(Lines), &why)) {
        qCWarning(lcBrowser).noquote() << "cannot write" << why;
        if (Error) *Error = why;
        return false;
    }
    return true;
}

bool ReadForRename(const QString& Folder, const QString& CollectionID, TRenameParts& Parts)
{
    // Parts is reset first, so it holds empty fields whenever false is returned.
    Parts = TRenameParts();
    if (!Exists(Folder, CollectionID)) return false;
    QStringList lines;
    if (!TextFile::ReadLines(FilePath(Folder, CollectionID), lines)) return false;
    // Only the first two lines are tested for a leading '#': "#Endgames", "#EPD", then positions
    // give Name "Endgames" and Kind "EPD". A file whose first line is a position keeps all its
    // lines in Rest.
    if (!lines.isEmpty() && lines.first().startsWith(u'#')) {
        Parts.Name = lines.takeFirst().mid(1);
    } else {
        Parts.Name = CollectionID;
    }
    if (!lines.isEmpty() && lines.first().startsWith(u'#'))
        Parts.Kind = lines.takeFirst().mid(1);
    else
        Parts.Kind = QStringLiteral("EPD");
    Parts.Rest = lines;
    return true;
}

QStringList RenamedLines(const TRenameParts& Parts, const QString& NewName)
{
    // Line breaks are removed from the name so that the title stays one line and the kind stays on
    // the second.
    QStringList lines{u'#' + CollectionImport::CleanName(NewName), u'#' + Parts.Kind};
    lines.append(Parts.Rest);
    return lines;
}

QString EditedPuzzleLine(const QString& OldLine, const QString& Position)
{
    // The text after the first four fields of a line, and the four fields themselves.
    const auto split = [](const QString& line, QString* head) {
        // For "8/8/8/8/8/8/8/K6k w - - bm Kb2;", head is "8/8/8/8/8/8/8/K6k w - -" and the
        // returned rest is "bm Kb2;".
        const QString text = line.trimmed();
        qsizetype i = 0;
        for (int field = 0; field < 4 && i < text.size(); ++field) {
            while (i < text.size() && text.at(i).isSpace())
                ++i;
            while (i < text.size() && !text.at(i).isSpace())
                ++i;
        }
        if (head) *head = text.left(i);
        return text.mid(i).trimmed();
    };
    const QString operations = split(OldLine, nullptr);
    // A rest of just two numbers, such as "0 1", is a FEN's halfmove and fullmove counters rather
    // than operations, so the editor's text is taken unchanged.
    static const QRegularExpression counters(QStringLiteral("^\\d+\\s+\\d+$"));
    if (operations.isEmpty() || counters.match(operations).hasMatch()) return Position.trimmed();
    QString position;
    // Only the first four fields of the edited text are kept, so anything after them is replaced
    // by the old line's operations.
    split(Position, &position);
    return position + u' ' + operations;
}

} // namespace CollectionFiles
