#include "TCollectionFiles.h"

#include "BrowserLog.h"
#include "TCollectionImport.h"
#include "TextFile.h"

#include <optional>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace CollectionFiles {

namespace {
QString WithDelimiter(const QString& folder)
{
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}
} // namespace

QString FilePath(const QString& Folder, const QString& CollectionID)
{
    return WithDelimiter(Folder) + CollectionID + QStringLiteral(".tvl");
}

bool Exists(const QString& Folder, const QString& CollectionID)
{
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
    const QString toSendFolder = WithDelimiter(Folder) + QStringLiteral("ToSend/");
    QDir().mkpath(toSendFolder);
    const QString toSend = FilePath(toSendFolder, CollectionID);
    const QString file = FilePath(Folder, CollectionID);
    std::optional<QByteArray> previous;
    {
        QFile old(toSend);
        if (old.open(QIODevice::ReadOnly)) previous = old.readAll();
    }
    const QByteArray bytes = TextFile::EncodeUtf8Bom(Lines);
    QString why;
    if (!TextFile::WriteBytes(toSend, bytes, &why)) {
        qCWarning(lcBrowser).noquote() << "cannot write" << toSend << why;
        if (Error) *Error = toSend + QStringLiteral(" (") + why + u')';
        return false;
    }
    if (!TextFile::WriteBytes(file, bytes, &why)) {
        qCWarning(lcBrowser).noquote() << "cannot write" << file << why;
        const bool undone =
            previous ? TextFile::WriteBytes(toSend, *previous) : QFile::remove(toSend);
        if (!undone) qCWarning(lcBrowser).noquote() << "cannot take back" << toSend;
        if (Error) *Error = file + QStringLiteral(" (") + why + u')';
        return false;
    }
    return true;
}

bool ReadForRename(const QString& Folder, const QString& CollectionID, TRenameParts& Parts)
{
    Parts = TRenameParts();
    if (!Exists(Folder, CollectionID)) return false;
    QStringList lines;
    if (!TextFile::ReadLines(FilePath(Folder, CollectionID), lines)) return false;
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
    QStringList lines{u'#' + CollectionImport::CleanName(NewName), u'#' + Parts.Kind};
    lines.append(Parts.Rest);
    return lines;
}

QString EditedPuzzleLine(const QString& OldLine, const QString& Position)
{
    // The text after the first four fields of a line, and the four fields themselves.
    const auto split = [](const QString& line, QString* head) {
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
    static const QRegularExpression counters(QStringLiteral("^\\d+\\s+\\d+$"));
    if (operations.isEmpty() || counters.match(operations).hasMatch()) return Position.trimmed();
    QString position;
    split(Position, &position);
    return position + u' ' + operations;
}

} // namespace CollectionFiles
