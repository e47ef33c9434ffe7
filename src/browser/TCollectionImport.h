#pragma once

#include <functional>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

// Turning a chosen file into the lines of a new collection: positions from EPD and FEN files,
// games from PGN files. A line that would not read back as what it was meant to be is left out
// and counted, so the teacher can be told. Widget-free.
namespace CollectionImport {

// Larger files are not read at all.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;
// A position line longer than this is not a puzzle.
constexpr int kMaxLineLength = 10000;

enum class TKind
{
    Positions,
    Games,
};

struct TResult
{
    // The new collection's lines after its title: "#EPD" and the puzzles, or "#PGN" and the
    // lines of each game.
    QStringList Lines;
    int Puzzles = 0;
    int Games = 0;
    // Malformed lines left out.
    int Skipped = 0;
};

// A file's text: UTF-8 or UTF-16 after their byte-order marks; without one UTF-8 when the
// bytes are valid UTF-8, else the system's 8-bit code page.
QString Decode(const QByteArray& Bytes);
// EPD and FEN files hold positions, PGN files games (extension without its point, any case);
// any other file is judged by its first non-empty line ("[" starts a game).
TKind KindOf(const QString& Extension, const QStringList& Lines);
// A puzzle line: the four fields of a position (eight ranks of eight squares in the program's
// piece letters, side w or b, castling "-" or some of KQkq, en passant "-" or a square of rank
// 3 or 6), then optionally the counters or operations.
bool IsPositionLine(QStringView Line);
// Progress is told every 100 lines with the number of lines read.
TResult ReadPositions(const QStringList& Lines, const std::function<void(int)>& Progress = {});
// Games end at a result ("1-0", "0-1", "1/2-1/2", "*") or where the next tags begin. Tag
// lines must be [Name "value"]; lines starting with "#" would end a game in a collection file
// and are left out; "%" lines are PGN's own escapes and are dropped without a count.
TResult ReadGames(const QStringList& Lines, const std::function<void(int)>& Progress = {});
// The whole new file: "#" + the name, then the result's lines ("#EPD" when it has none).
QStringList CollectionLines(const QString& Name, const TResult& Result);
// A name that fits a title line: one line, blanks trimmed.
QString CleanName(const QString& Name);

} // namespace CollectionImport
