/*
 * Keeps a live room's state: its id, the lesson parameters merged with the room file, task rows
 * read from up to sixteen collection files, and the users table rebuilt from the service's
 * answers. LoadDataRoom reads the room file, then refills each slot's tasks; SaveDataRoom writes
 * the board workplaces into the parameters before the merged save; ApplyUsers works only on an
 * answer whose digest changed.
 */
#include "TRoomData.h"

#include "Lang.h"
#include "LessonIds.h"
#include "LessonsLog.h"
#include "NetText.h"
#include "TextFile.h"
#include "TRoomFile.h"
#include "WireText.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

const QString TRoomData::kRoomBoardWorkplace = QStringLiteral("0000000000");

namespace {

// Lines of a collection file that are tasks: puzzle lines. Game sections (PGN) hold no
// position line, so their lines are not tasks.
QStringList TaskLines(const QStringList& lines)
{
    QStringList tasks;
    // Lines before any section header count as tasks; an unknown # line leaves the section as it
    // was.
    bool games = false;
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty()) continue;
        if (trimmed.startsWith(u'#')) {
            if (trimmed == u"#PGN")
                games = true;
            else if (trimmed == u"#EPD" || trimmed == u"#FEN")
                games = false;
            continue;
        }
        // The untrimmed line is kept.
        if (!games) tasks.append(line);
    }
    return tasks;
}

} // namespace

bool TRoomData::setRoom_Id(const QString& value)
{
    // Keeps only the digits: "123-456 7890" becomes "1234567890".
    QString digits;
    for (const QChar c : value)
        if (c >= u'0' && c <= u'9') digits.append(c);
    if (!IsTenDigitId(digits)) return false;
    FRoom_Id = digits;
    return true;
}

QString TRoomData::GroupedId(const QString& id)
{
    if (id.size() != 10) return id;
    // "1234567890" becomes "123 456 7890"; any other length is returned unchanged.
    return id.left(3) + u' ' + id.mid(3, 3) + u' ' + id.mid(6);
}

QList<TTaskRow> TRoomData::TasksOfSlot(int slot) const
{
    QList<TTaskRow> rows;
    for (const TTaskRow& row : FTasks)
        if (row.COLLECTION_ID == slot) rows.append(row);
    return rows;
}

bool TRoomData::LoadSlotTasks(const QString& collectionId, int slot,
                              const QString& collectionsFolder)
{
    // The id becomes a file name.
    if (!IsCollectionId(collectionId) || collectionsFolder.isEmpty()) return false;
    const QString path = QDir(collectionsFolder).filePath(collectionId + QStringLiteral(".tvl"));
    // A missing file leaves the slot's current tasks in place.
    if (!QFileInfo(path).isFile()) return false;
    QStringList lines;
    if (!TextFile::ReadLines(path, lines)) {
        qCWarning(lcLessons) << "cannot read the collection" << path;
        return false;
    }
    // The slot's old rows go only after the file was read.
    FTasks.removeIf([slot](const TTaskRow& row) { return row.COLLECTION_ID == slot; });
    for (const QString& line : TaskLines(lines))
        FTasks.append({++FTaskCounter, line, slot});
    return true;
}

void TRoomData::LoadDataRoom(const QString& roomsFolder, const QString& collectionsFolder)
{
    TNameValueList onDisk;
    if (!roomsFolder.isEmpty() && !FRoom_Id.isEmpty() &&
        TRoomFile::Load(QDir(roomsFolder).filePath(TRoomFile::FileName(FRoom_Id)), onDisk)) {
        // The room is loaded again on every return to it, but saved only on the way to the
        // rooms list: the choices made since the last save must not give way to the file.
        LessonParams = LessonParams.IsEmpty()
                           ? onDisk
                           : TRoomFile::Merge(FLessonParamsBase, LessonParams, onDisk);
        // The file just read becomes the base for the next merge.
        FLessonParamsBase = onDisk;
    }
    // Slots are the keys "Collection1" to "Collection16".
    for (int i = 1; i <= 16; ++i) {
        const QString id = LessonParams.Value(u"Collection" + QString::number(i)).trimmed();
        if (IsCollectionId(id))
            LoadSlotTasks(id, i, collectionsFolder);
        else
            // A slot the room details cleared has no tasks any more.
            FTasks.removeIf([i](const TTaskRow& row) { return row.COLLECTION_ID == i; });
    }
}

bool TRoomData::SaveDataRoom(const QString& roomsFolder, const QStringList& boardWorkplaces)
{
    if (roomsFolder.isEmpty()) return false;
    for (int i = 1; i <= 16; ++i) {
        const QString key = u"Board" + QString::number(i);
        if (i <= boardWorkplaces.size()) {
            const QString id = boardWorkplaces[i - 1];
            // A board without a workplace is written as "-", which keeps its key in the file.
            LessonParams.SetValue(key, id.isEmpty() ? QStringLiteral("-") : id);
        } else {
            // An empty value is dropped by TRoomFile::Lines, so the key disappears from the file.
            LessonParams.SetValue(key, QString());
        }
    }
    return TRoomFile::SaveMerged(roomsFolder, FRoom_Id, LessonParams, FLessonParamsBase);
}

bool TRoomData::ApplyUsers(const QString& answerText)
{
    // The digest covers the whole text, so an identical answer returns without parsing it.
    const QString hash = WireText::Md5Hex(answerText.toUtf8());
    if (hash == FUsersMD5Hash) return false;
    QJsonObject answer;
    if (!NetText::ParseJsonObject(answerText.toUtf8(), answer)) return false;
    // Stored only after a successful parse, so an answer that failed to parse is tried again.
    FUsersMD5Hash = hash;
    // Users absent from the answer are removed first.
    FUsers.removeIf([&answer](const TUserInRoom& row) { return !answer.contains(row.WorkPlaceID); });
    QStringList done;
    for (const QString& id : NetText::JsonMemberNamesInOrder(answerText)) {
        // Keys that are not ten digits and repeated keys are skipped; ten zeros pass, keeping the
        // room's own board.
        if (!WireText::Check10Digit(id) || done.contains(id)) continue;
        done.append(id);
        const QString name = NetText::JsonText(answer.value(id));
        auto row = std::find_if(FUsers.begin(), FUsers.end(),
                                [&id](const TUserInRoom& r) { return r.WorkPlaceID == id; });
        if (row != FUsers.end()) {
            // The room board's name is set once and never changed; for other users a new name
            // clears UserCode.
            if (id != kRoomBoardWorkplace && row->NameUser != name) {
                row->NameUser = name;
                row->UserCode.clear();
            }
        } else {
            FUsers.append({id, 0, id == kRoomBoardWorkplace ? Lang(name) : name, QString()});
        }
    }
    return true;
}

QString TRoomData::UserCountText() const
{
    // Three rows give "2"; one row or none gives "-".
    return FUsers.size() > 1 ? QString::number(FUsers.size() - 1) : QStringLiteral("-");
}
