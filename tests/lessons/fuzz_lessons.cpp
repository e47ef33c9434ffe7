// Any bytes as a room file, the three lists of a room file's merge, a rooms list, a filter text,
// a users answer, a workplace snapshot's texts and the room's size: nothing may crash or hang,
// what the room file writes reads back the same, a merge holds each name once and only lines of
// the two lists it merged, the rooms list only room ids, each once, users rows are workplace
// ids each once, and a reported position has six fields or none.
#include "ILessonApi.h"
#include "TblRooms.h"
#include "TextFile.h"
#include "TNameValueList.h"
#include "TRoomData.h"
#include "TRoomFile.h"
#include "TRoomInfoData.h"
#include "TRoomLayout.h"
#include "TStudentBoardState.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSet>

namespace {

void Check(bool condition, int line)
{
    if (condition) return;
    fprintf(stderr, "check failed at line %d\n", line);
    std::abort();
}
#define Check(condition) Check(condition, __LINE__)

// The service answers nothing.
struct TSilentApi : ILessonApi
{
    bool SetBoardParameter(const QString&, const QString&, const QString&, bool) override
    {
        return false;
    }
    bool ReloadBoard(const QString&, bool) override { return false; }
    bool UpdateBoard(const QString&, bool) override { return false; }
    bool SetUserName(const QString&, const QString&) override { return false; }
    bool SendManualMove(const QString&, const QString&, const QString&, bool, bool) override
    {
        return false;
    }
    QString GetMove(const QString&) override { return QString(); }
    int GetTimeoutConnection(const QString&) override { return -1; }
    bool GetStudentsInRoom(const QString&, TNameValueList&) override { return false; }
    bool OpenRoom(const QString&) override { return false; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tavlora.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char*>(bytes), qsizetype(size));
    const QString text = TextFile::DecodeUtf8(raw);

    // A room file: what is saved holds no empty line and no line break inside a line, and it
    // reads back as the same lines (byte-order marks inside the text are the text file's
    // business: a leading one is taken for the file's own).
    {
        const QStringList saved = TRoomFile::Lines(TNameValueList(TextFile::SplitLines(text)));
        for (const QString& line : saved)
            Check(!line.trimmed().isEmpty() && !line.contains(u'\n') && !line.contains(u'\r'));
        if (!text.contains(QChar(0xFEFF)))
            Check(TextFile::SplitLines(TextFile::DecodeUtf8(TextFile::EncodeUtf8Bom(saved))) ==
                  saved);
    }

    // A merge of two writers' saves: the lines split into base, mine and the file on disk.
    {
        const QStringList lines = TextFile::SplitLines(text);
        const qsizetype third = lines.size() / 3;
        const TNameValueList base(lines.mid(0, third)), mine(lines.mid(third, third)),
            onDisk(lines.mid(2 * third));
        const TNameValueList merged = TRoomFile::Merge(base, mine, onDisk);
        QSet<QString> names;
        for (int i = 0; i < merged.Count(); ++i) {
            const QString name = merged.Name(i).toLower();
            Check(!names.contains(name));
            names.insert(name);
            Check(mine.Lines().contains(merged.Line(i)) || onDisk.Lines().contains(merged.Line(i)));
        }
        // A writer that changed nothing writes the file as it is.
        Check(TRoomFile::Merge(base, base, onDisk) == TRoomFile::Merge(onDisk, onDisk, onDisk));
    }

    // A rooms list: ten-digit ids, each once.
    {
        TblRooms rooms;
        rooms.Fill(text, QStringLiteral("Start"), QString());
        QSet<QString> ids;
        for (int i = 0; i < rooms.Count(); ++i) {
            const QString id = rooms.Row(i).Room_ID;
            Check(id.size() == 10 && !ids.contains(id));
            for (const QChar c : id)
                Check(c >= u'0' && c <= u'9');
            Check(!rooms.Row(i).NameRoom.contains(u'\n') && !rooms.Row(i).NameRoom.contains(u'\r'));
            ids.insert(id);
        }
    }

    // A filter text: words without blanks.
    for (const QString& word : TRoomInfoData::FilterWords(text))
        Check(!word.isEmpty() && !word.contains(u' '));

    // A users answer.
    {
        TRoomData room;
        const bool applied = room.ApplyUsers(text);
        QSet<QString> ids;
        for (const TUserInRoom& row : room.TblUsersInRoom()) {
            Check(row.WorkPlaceID.size() == 10);
            Check(!ids.contains(row.WorkPlaceID));
            ids.insert(row.WorkPlaceID);
        }
        if (applied) Check(!room.ApplyUsers(text));
    }

    // A snapshot's texts on a board.
    {
        TSilentApi api;
        TStudentBoardState board(api, nullptr, [](const QString&) {});
        board.setCurrentFEN(text);
        const QString position = board.CurrentFEN();
        Check(position.isEmpty() || position.split(u' ').size() == 6);
        board.setMoves(text);
        board.setBoardStatus(text);
        board.setStartFEN(text);
        board.setCurrentFEN(text);
        Check(board.ValueWhitePieces() >= 0 && board.ValueBlackPieces() >= 0);
    }

    // The room's size and board count from the first bytes.
    if (size >= 5) {
        const int w = (bytes[0] << 8 | bytes[1]) % 5000, h = (bytes[2] << 8 | bytes[3]) % 5000;
        const TRoomLayout layout = TRoomLayout::SetScene(w, h, bytes[4] % 20);
        for (int i = 0; i < layout.Boards.size(); ++i)
            for (int j = i + 1; j < layout.Boards.size(); ++j)
                Check(!layout.Boards[i].intersects(layout.Boards[j]));
    }
    return 0;
}
