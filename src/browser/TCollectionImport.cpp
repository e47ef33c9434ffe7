/*
 * Turns imported text into collection lines. Decode picks an encoding from a byte-order mark, or
 * falls back from UTF-8 to the system codec. KindOf chooses between positions and games, then
 * ReadPositions or ReadGames filter the lines, counting what was kept and skipped and reporting
 * progress every 100 lines. CollectionLines puts the cleaned name on top. The helpers check only
 * the shape of a line's first four FEN fields.
 */
#include "TCollectionImport.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace CollectionImport {

namespace {

bool IsBlank(QChar c)
{
    // Every code unit up to and including the space counts as blank, so control characters do too.
    return c.unicode() <= u' ';
}

QStringView Trimmed(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

bool IsPieceLetter(QChar c)
{
    // Each of these letters, in either case, fills one square.
    return QStringView(u"KQRBNPCXFkqrbnpcxf").contains(c);
}

bool IsBoard(QStringView board)
{
    // Every rank must add up to exactly 8 squares before each '/', with 8 ranks in all: "8/8/8"
    // fails with only 2 slashes, and "p8" fails at once as it goes over 8.
    int ranks = 0;
    int squares = 0;
    for (const QChar c : board) {
        if (c == u'/') {
            if (squares != 8) return false;
            ++ranks;
            squares = 0;
        } else if (c >= u'1' && c <= u'8') {
            squares += c.unicode() - u'0';
        } else if (IsPieceLetter(c)) {
            ++squares;
        } else {
            return false;
        }
        if (squares > 8) return false;
    }
    return ranks == 7 && squares == 8;
}

bool IsCastling(QStringView castling)
{
    // Up to four of K, Q, k and q in any order with none repeated: "KQkq" and "kQ" pass, "KK"
    // fails.
    if (castling == u"-") return true;
    if (castling.isEmpty() || castling.size() > 4) return false;
    for (qsizetype i = 0; i < castling.size(); ++i) {
        if (!QStringView(u"KQkq").contains(castling[i])) return false;
        if (castling.left(i).contains(castling[i])) return false;
    }
    return true;
}

bool IsPassant(QStringView square)
{
    if (square == u"-") return true;
    // Any file a to h on rank 3 or 6, or "-".
    return square.size() == 2 && square[0] >= u'a' && square[0] <= u'h' &&
           (square[1] == u'3' || square[1] == u'6');
}

bool IsResult(QStringView token)
{
    return token == u"1-0" || token == u"0-1" || token == u"1/2-1/2" || token == u"*";
}

QStringView LastToken(QStringView line)
{
    // The text after the last blank, so a line ending in a blank yields an empty view.
    qsizetype end = line.size();
    qsizetype start = end;
    while (start > 0 && !IsBlank(line[start - 1]))
        --start;
    return line.mid(start, end - start);
}

void Step(const std::function<void(int)>& progress, int read)
{
    // Progress is reported only on every hundredth line: at 100, 200, 300 and so on.
    if (progress && read % 100 == 0) progress(read);
}

} // namespace

QString Decode(const QByteArray& Bytes)
{
    // The UTF-8 mark is stripped; a UTF-16 mark selects the matching byte order.
    if (Bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(Bytes.mid(3));
    if (Bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        return decoder.decode(Bytes.mid(2));
    }
    if (Bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16BE);
        return decoder.decode(Bytes.mid(2));
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(Bytes);
    // Without a mark, text that decodes as valid UTF-8 is kept; otherwise the whole input is
    // decoded again with the system codec.
    if (!utf8.hasError()) return text;
    QStringDecoder system(QStringDecoder::System);
    return system.decode(Bytes);
}

TKind KindOf(const QString& Extension, const QStringList& Lines)
{
    // The extension decides first, in any case; otherwise the first non-blank line does, with a
    // leading '[' tag meaning games. Input with no such line counts as positions.
    const QString ext = Extension.toUpper();
    if (ext == u"EPD" || ext == u"FEN") return TKind::Positions;
    if (ext == u"PGN") return TKind::Games;
    for (const QString& line : Lines) {
        const QStringView s = Trimmed(line);
        if (!s.isEmpty()) return s.startsWith(u'[') ? TKind::Games : TKind::Positions;
    }
    return TKind::Positions;
}

bool IsPositionLine(QStringView Line)
{
    const QStringView line = Trimmed(Line);
    if (line.isEmpty() || line.size() > kMaxLineLength) return false;
    QStringView fields[4];
    int count = 0;
    qsizetype i = 0;
    // Only four fields are read, so anything after them, such as EPD operations or FEN counters,
    // is not checked.
    while (count < 4 && i < line.size()) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        const qsizetype start = i;
        while (i < line.size() && !IsBlank(line[i]))
            ++i;
        if (i > start) fields[count++] = line.mid(start, i - start);
    }
    return count == 4 && IsBoard(fields[0]) && (fields[1] == u"w" || fields[1] == u"b") &&
           IsCastling(fields[2]) && IsPassant(fields[3]);
}

TResult ReadPositions(const QStringList& Lines, const std::function<void(int)>& Progress)
{
    TResult result;
    // One extra slot for the #EPD kind line.
    result.Lines.reserve(Lines.size() + 1);
    result.Lines.append(QStringLiteral("#EPD"));
    int read = 0;
    for (const QString& line : Lines) {
        Step(Progress, ++read);
        const QStringView s = Trimmed(line);
        if (s.isEmpty()) continue;
        if (!IsPositionLine(s)) {
            ++result.Skipped;
            continue;
        }
        // A line that needs no trimming is kept as it is; otherwise the trimmed copy is stored.
        result.Lines.append(s.size() == line.size() ? line : s.toString());
        ++result.Puzzles;
    }
    // With no puzzle the kind line goes too, so CollectionLines writes a bare #EPD.
    if (result.Puzzles == 0) result.Lines.clear();
    return result;
}

TResult ReadGames(const QStringList& Lines, const std::function<void(int)>& Progress)
{
    // A tag line is a name followed by a quoted value inside brackets, with backslash escapes
    // allowed in the value; a '[' line that does not match is skipped.
    static const QRegularExpression tag(
        QStringLiteral(R"(^\[\s*[A-Za-z0-9_]+\s+"(?:[^"\\]|\\.)*"\s*\]$)"));
    TResult result;
    QStringList game;
    bool inMoves = false;
    // finish closes the current game: a #PGN line goes before its lines, and an empty game writes
    // nothing.
    const auto finish = [&] {
        if (!game.isEmpty()) {
            result.Lines.append(QStringLiteral("#PGN"));
            result.Lines.append(game);
            ++result.Games;
        }
        game.clear();
        inMoves = false;
    };
    int read = 0;
    for (const QString& line : Lines) {
        Step(Progress, ++read);
        const QStringView s = Trimmed(line);
        // '%' lines are dropped without counting, while '#' lines count as skipped.
        if (s.isEmpty() || s.startsWith(u'%')) continue;
        if (s.startsWith(u'#')) {
            ++result.Skipped;
            continue;
        }
        if (s.startsWith(u'[')) {
            if (!tag.match(s).hasMatch()) {
                ++result.Skipped;
                continue;
            }
            // A tag after move text starts a new game, so a game without a result token still ends
            // at the next tag.
            if (inMoves) finish();
            game.append(s.toString());
            continue;
        }
        game.append(s.toString());
        inMoves = true;
        // A result token such as "1-0" or "*" at the end of a move line closes the game.
        if (IsResult(LastToken(s))) finish();
    }
    // The last game is closed even when it has no result token.
    finish();
    return result;
}

QStringList CollectionLines(const QString& Name, const TResult& Result)
{
    QStringList lines{u'#' + CleanName(Name)};
    if (Result.Lines.isEmpty())
        lines.append(QStringLiteral("#EPD"));
    else
        lines.append(Result.Lines);
    return lines;
}

QString CleanName(const QString& Name)
{
    // Runs of CR and LF become one space, so the name stays on the title line.
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    QString name = Name;
    name.replace(breaks, QStringLiteral(" "));
    return name.trimmed();
}

} // namespace CollectionImport
