// Move rules of the position model: move tests, making a move, check and mate.
#include "TFENData.h"

#include <cstdlib>
#include <span>

namespace {

// Marks an empty square; every test below reads a square as empty only when it holds this
// character.
constexpr char16_t kBlank = u' ';

// Counts only the nine capital letters listed as white; a blank or any other character is neither
// white nor black.
bool IsWhitePiece(QChar c)
{
    switch (c.unicode()) {
    case u'B':
    case u'C':
    case u'F':
    case u'K':
    case u'N':
    case u'P':
    case u'Q':
    case u'R':
    case u'X':
        return true;
    default:
        return false;
    }
}

bool IsBlackPiece(QChar c)
{
    switch (c.unicode()) {
    case u'b':
    case u'c':
    case u'f':
    case u'k':
    case u'n':
    case u'p':
    case u'q':
    case u'r':
    case u'x':
        return true;
    default:
        return false;
    }
}

// A blank is of neither colour, so a move onto an empty square or onto the other side's piece
// passes; only a piece of the same side blocks.
bool SameColour(QChar a, QChar b)
{
    return (IsWhitePiece(a) && IsWhitePiece(b)) || (IsBlackPiece(a) && IsBlackPiece(b));
}

// Squares are numbered column * 10 + row, both 1..8: 51 is column 5, row 1 and passes, 59 (row 9),
// 90 (column 9) and 0 fail.
bool OnBoard(int field)
{
    const int col = field / 10, row = field % 10;
    return field > 0 && col >= 1 && col <= 8 && row >= 1 && row <= 8;
}

// Gives -1, 0 or 1, used to turn a difference of columns or rows into a unit step along a line.
int Sign(int v)
{
    return (v > 0) - (v < 0);
}

// In the column * 10 + row numbering, 1 is one row along the same column, 10 one column along the
// same row, and 9 and 11 the two diagonals.
bool IsKingStep(int from, int to)
{
    const int d = std::abs(to - from);
    return d == 1 || d == 9 || d == 10 || d == 11;
}

// Case does not matter; 0 means the character names no promotion piece, for instance a blank.
int PromotionDigit(QChar piece)
{
    switch (piece.toUpper().unicode()) {
    case u'Q':
        return 1;
    case u'R':
        return 2;
    case u'B':
        return 3;
    case u'N':
        return 4;
    default:
        return 0;
    }
}

// Offsets of a king's neighbours, by where the king stands: the corner and edge lists leave out
// the squares off the board.
std::span<const int> KingNeighbours(int king)
{
    static constexpr int kA1[] = {1, 10, 11}, kA8[] = {-1, 9, 10}, kA[] = {-1, 1, 9, 10, 11};
    static constexpr int kH1[] = {-10, -9, 1}, kH8[] = {-11, -10, -1}, kH[] = {-11, -10, -9, -1, 1};
    static constexpr int k1[] = {-10, -9, 1, 10, 11}, k8[] = {-11, -10, -1, 9, 10};
    static constexpr int kAll[] = {-11, -10, -9, -1, 1, 9, 10, 11};
    using Span = std::span<const int>;
    const int col = king / 10, row = king % 10;
    // For example a king on 18 (column 1, row 8) gets kA8, that is the squares 17, 27 and 28.
    if (col == 1) return row == 1 ? Span(kA1) : row == 8 ? Span(kA8) : Span(kA);
    if (col == 8) return row == 1 ? Span(kH1) : row == 8 ? Span(kH8) : Span(kH);
    return row == 1 ? Span(k1) : row == 8 ? Span(k8) : Span(kAll);
}

// The square a pawn may take en passant onto, or 0. A stored square counts only when a double
// step can have made it: on the sixth rank (the third when the pawns go down), empty, with a
// pawn of the other colour than the mover on the square in front of it. Any other stored
// square is ignored, so no capture removes a piece that no double step put there.
int EnPassantTarget(const TFENData& data, QChar mover)
{
    // Anything that does not give a square on the board, whatever the stored text, yields no
    // target.
    const int pass = data.StrFieldToIntField(data.TakeOnPassField());
    if (!OnBoard(pass)) return 0;
    // The direction comes from the side to move, not from the mover's letter.
    const int dir = data.WhiteMove() ? 1 : -1;
    const QChar enemyPawn(mover == u'P' ? u'p' : u'P');
    // Example: black has just stepped a pawn from 47 to 45, so 46 is stored; with white to move
    // dir is 1, 46 % 10 is 6, 46 must be blank and 45 must hold 'p'.
    if (pass % 10 != (dir == 1 ? 6 : 3) || data.GetFieldValue(pass) != kBlank ||
        data.GetFieldValue(pass - dir) != enemyPawn)
        return 0;
    return pass;
}

// A diagonal pawn move onto the en-passant square.
bool IsEnPassantCapture(const TFENData& data, int from, int to)
{
    const QChar piece = data.GetFieldValue(from);
    // A change of column is what makes the move diagonal; whether the pawn may make the move at
    // all is left to CanMovePawn.
    return (piece == u'P' || piece == u'p') && from / 10 != to / 10 &&
           to == EnPassantTarget(data, piece);
}

} // namespace

// ---------------------------------------------------------------- kings

int TFENData::FindPiece(QChar Piece) const
{
    // Scans every square and keeps the last match, so with two 'K' on 11 and 51 it returns 51; 0
    // means the piece is not on the board.
    int found = 0;
    for (int col = 1; col <= 8; ++col)
        for (int row = 1; row <= 8; ++row)
            if (FLines[row - 1][col - 1] == Piece.unicode()) found = col * 10 + row;
    return found;
}

int TFENData::FindCurrentMoveKing() const
{
    return FindPiece(FWhiteMove ? u'K' : u'k');
}

int TFENData::FindOwnerKing() const
{
    // Any player colour other than 'w' counts as black here.
    return FindPiece(FPlayerColor == u'w' ? u'K' : u'k');
}

int TFENData::FindEnemyKing() const
{
    return FindPiece(FPlayerColor == u'w' ? u'k' : u'K');
}

// ---------------------------------------------------------------- piece tests

bool TFENData::CanMoveBishop(int FromField, int ToField) const
{
    // The same guard opens each piece test: no null move and both squares on the board.
    if (FromField == ToField || !OnBoard(FromField) || !OnBoard(ToField)) return false;
    const QChar piece = GetFieldValue(FromField);
    // Queens pass here too, so that CanMoveQueen can reuse this test.
    if (piece != u'B' && piece != u'Q' && piece != u'b' && piece != u'q') return false;
    if (SameColour(piece, GetFieldValue(ToField))) return false;
    const int df = ToField / 10 - FromField / 10, dr = ToField % 10 - FromField % 10;
    if (std::abs(df) != std::abs(dr)) return false;
    // Example: from 11 to 44 df and dr are both 3, the step is 11, and 22 and 33 must be blank.
    const int step = Sign(df) * 10 + Sign(dr);
    for (int f = FromField + step; f != ToField; f += step)
        if (GetFieldValue(f) != kBlank) return false;
    return true;
}

bool TFENData::CanMoveRook(int FromField, int ToField) const
{
    if (FromField == ToField || !OnBoard(FromField) || !OnBoard(ToField)) return false;
    const QChar piece = GetFieldValue(FromField);
    if (piece != u'R' && piece != u'Q' && piece != u'r' && piece != u'q') return false;
    if (SameColour(piece, GetFieldValue(ToField))) return false;
    const int df = ToField / 10 - FromField / 10, dr = ToField % 10 - FromField % 10;
    // A rook line keeps either the column or the row; from 11 to 18 df is 0 and the step is 1.
    if (df != 0 && dr != 0) return false;
    const int step = Sign(df) * 10 + Sign(dr);
    for (int f = FromField + step; f != ToField; f += step)
        if (GetFieldValue(f) != kBlank) return false;
    return true;
}

bool TFENData::CanMoveQueen(int FromField, int ToField) const
{
    return CanMoveRook(FromField, ToField) || CanMoveBishop(FromField, ToField);
}

bool TFENData::CanMoveKnight(int FromField, int ToField) const
{
    if (FromField == ToField || !OnBoard(FromField) || !OnBoard(ToField)) return false;
    const QChar piece = GetFieldValue(FromField);
    if (piece != u'N' && piece != u'n') return false;
    if (SameColour(piece, GetFieldValue(ToField))) return false;
    const int d = std::abs(ToField - FromField);
    // The four distances are the knight jumps: 8 = -1 column +2 rows, 12 = +1 column +2 rows, 19 =
    // +2 columns -1 row, 21 = +2 columns +1 row.
    return d == 8 || d == 12 || d == 19 || d == 21;
}

bool TFENData::CanMoveKing(int FromField, int ToField, bool EnCastlingMove) const
{
    if (FromField == ToField || !OnBoard(FromField) || !OnBoard(ToField)) return false;
    const QChar piece = GetFieldValue(FromField);
    if (piece != u'K' && piece != u'k') return false;
    if (SameColour(piece, GetFieldValue(ToField))) return false;

    if (EnCastlingMove) {
        struct Castling
        {
            int from, to;
            // Points at the castling right flag of the row, read through this->* below.
            bool TFENData::*right;
            // Squares that must be empty; a 0 entry is skipped.
            int blanks[3];
            int rook;
            char16_t rookPiece;
            // The king's start, the square it crosses and its goal, none of which may be attacked
            // by the opponent named next.
            int safe[3];
            QChar opponent;
        };
        // Rows: white short (51 to 71), white long (51 to 31), black short (58 to 78), black long
        // (58 to 38); on the long sides square 21 or 28 must be empty but need not be safe.
        static constexpr Castling kCastlings[] = {
            {51, 71, &TFENData::FEnWhiteShortCastling, {61, 71, 0}, 81, u'R', {51, 61, 71}, u'b'},
            {51, 31, &TFENData::FEnWhiteLongCastling, {41, 31, 21}, 11, u'R', {51, 41, 31}, u'b'},
            {58, 78, &TFENData::FEnBlackShortCastling, {68, 78, 0}, 88, u'r', {58, 68, 78}, u'w'},
            {58, 38, &TFENData::FEnBlackLongCastling, {48, 38, 28}, 18, u'r', {58, 48, 38}, u'w'},
        };
        for (const Castling& c : kCastlings) {
            if (FromField != c.from || ToField != c.to) continue;
            // Castling out of check is refused; CheckExists looks at the side to move.
            if (CheckExists() || !(this->*c.right)) return false;
            for (int b : c.blanks)
                if (b && GetFieldValue(b) != kBlank) return false;
            if (GetFieldValue(c.rook) != c.rookPiece) return false;
            for (int s : c.safe)
                if (IsFieldReached(s, c.opponent)) return false;
            return true;
        }
    }

    // A two-square king move that matches no castling row fails here, since its distance is 20.
    if (!IsKingStep(FromField, ToField)) return false;
    // The step is tried on a rules-only copy, and it is refused when the side to move is then in
    // check.
    TFENData copy(FEN(), kRulesOnly);
    copy.SetFieldValue(ToField, piece);
    copy.SetFieldValue(FromField, QChar(kBlank));
    return !copy.CheckExists();
}

bool TFENData::CanMovePawn(int FromField, int ToField) const
{
    if (FromField == ToField || !OnBoard(FromField) || !OnBoard(ToField)) return false;
    const QChar piece = GetFieldValue(FromField);
    if (piece != u'P' && piece != u'p') return false;
    const QChar target = GetFieldValue(ToField);
    if (SameColour(piece, target)) return false;

    // Pawns go the way of the side to move, whatever their letter.
    const int dir = FWhiteMove ? 1 : -1;
    const int df = ToField / 10 - FromField / 10, dr = ToField % 10 - FromField % 10;
    if (df == 0) {
        // A single step needs an empty target; pawns never take straight ahead.
        if (dr == dir) return target == kBlank;
        const int startRow = FWhiteMove ? 2 : 7;
        // Example: with white to move 52 to 54 needs row 2 as start and 53 and 54 both empty.
        return dr == 2 * dir && FromField % 10 == startRow &&
               GetFieldValue(FromField + dir) == kBlank && target == kBlank;
    }
    // A capture is one column aside and one row forward.
    if (std::abs(df) != 1 || dr != dir) return false;
    if (FWhiteMove ? IsBlackPiece(target) : IsWhitePiece(target)) return true;
    return ToField == EnPassantTarget(*this, piece);
}

bool TFENData::CanMovePiece(int FromField, int ToField) const
{
    // Kings are tested with castling allowed, so a two-square king move can pass here.
    bool allowed = false;
    switch (GetFieldValue(FromField).unicode()) {
    case u'B':
    case u'b':
        allowed = CanMoveBishop(FromField, ToField);
        break;
    case u'K':
    case u'k':
        allowed = CanMoveKing(FromField, ToField, true);
        break;
    case u'N':
    case u'n':
        allowed = CanMoveKnight(FromField, ToField);
        break;
    case u'P':
    case u'p':
        allowed = CanMovePawn(FromField, ToField);
        break;
    case u'Q':
    case u'q':
        allowed = CanMoveQueen(FromField, ToField);
        break;
    case u'R':
    case u'r':
        allowed = CanMoveRook(FromField, ToField);
        break;
    default:
        return false;
    }
    // Without a change of side after the move, the piece test alone decides and no self-check test
    // is made.
    if (!allowed || !FChangeGamerAfterMove) return allowed;

    const QChar piece = GetFieldValue(FromField);
    TFENData copy(FEN(), kRulesOnly);
    copy.SetFieldValue(ToField, piece);
    copy.SetFieldValue(FromField, QChar(kBlank));
    // An en-passant capture also takes the pawn behind the target square off the board, which
    // may end a check or open a line to the king.
    if (IsEnPassantCapture(*this, FromField, ToField))
        copy.SetFieldValue(ToField + (FWhiteMove ? -1 : 1), QChar(kBlank));
    const int king = copy.FindCurrentMoveKing();
    // A position without a king of the side to move lets every pattern-legal move through.
    return king == 0 || !copy.IsFieldReached(king, FWhiteMove ? u'b' : u'w');
}

// ---------------------------------------------------------------- attacks

bool TFENData::Attacks(int Field, int Target) const
{
    // Sliders and knights reuse the move tests, so blocking lines count and a square held by the
    // same side is never attacked.
    const QChar piece = GetFieldValue(Field);
    switch (piece.unicode()) {
    case u'B':
    case u'b':
        return CanMoveBishop(Field, Target);
    case u'R':
    case u'r':
        return CanMoveRook(Field, Target);
    case u'Q':
    case u'q':
        return CanMoveQueen(Field, Target);
    case u'N':
    case u'n':
        return CanMoveKnight(Field, Target);
    case u'K':
    case u'k':
        // Adjacency alone: testing the king through CanMoveKing here would make the tests call
        // each other.
        return Field != Target && IsKingStep(Field, Target);
    case u'P':
        // A white pawn attacks +11 (one column right, one row up) and -9 (one column left, one row
        // up); black mirrors this below.
        return Target == Field + 11 || Target == Field - 9;
    case u'p':
        return Target == Field + 9 || Target == Field - 11;
    default:
        return false;
    }
}

bool TFENData::IsFieldReached(int Field, QChar Color) const
{
    // 'w' selects the white pieces; any other colour selects the black ones.
    const bool white = Color == u'w';
    for (int col = 1; col <= 8; ++col) {
        for (int row = 1; row <= 8; ++row) {
            const QChar c(FLines[row - 1][col - 1]);
            if ((white ? IsWhitePiece(c) : IsBlackPiece(c)) && Attacks(col * 10 + row, Field))
                return true;
        }
    }
    return false;
}

bool TFENData::CheckExists() const
{
    // No king of the side to move means no check.
    const int king = FindCurrentMoveKing();
    return king != 0 && IsFieldReached(king, FWhiteMove ? u'b' : u'w');
}

// ---------------------------------------------------------------- making a move

bool TFENData::MovePiece(int FromField, int ToField, QChar NewPiece)
{
    // FEnMove is cleared when CheckmateExists finds mate, and then every move is refused.
    if (!FEnMove || !CanMovePiece(FromField, ToField)) return false;

    const QChar piece = GetFieldValue(FromField);
    // Judged on the board before the move changes it.
    const bool enPassant = IsEnPassantCapture(*this, FromField, ToField);
    QChar placed = piece;
    // The digit is kept even when the move does not promote, so it is written into the move record
    // as given.
    int digit = PromotionDigit(NewPiece);
    const bool promotes =
        (piece == u'P' && ToField % 10 == 8) || (piece == u'p' && ToField % 10 == 1);
    if (promotes) {
        // A pawn never leaves the board on promotion: without a usable piece it becomes a queen.
        if (digit == 0) digit = 1;
        // Digit 1..4 picks from "QRBN": for 'n' it is 4, giving 'N', lowered to 'n' for a black
        // pawn.
        const QChar chosen(u"QRBN"[digit - 1]);
        placed = piece == u'P' ? chosen : chosen.toLower();
    }
    SetFieldValue(ToField, placed);
    SetFieldValue(FromField, QChar(kBlank));

    // The rook only moves when the king goes two squares from its home and the rook is in its
    // corner; any king move ends both rights of its side.
    if (piece == u'K') {
        if (FromField == 51 && ToField == 71 && GetFieldValue(81) == u'R') {
            SetFieldValue(81, QChar(kBlank));
            SetFieldValue(61, QChar(u'R'));
        } else if (FromField == 51 && ToField == 31 && GetFieldValue(11) == u'R') {
            SetFieldValue(11, QChar(kBlank));
            SetFieldValue(41, QChar(u'R'));
        }
        FEnWhiteShortCastling = FEnWhiteLongCastling = false;
    } else if (piece == u'k') {
        if (FromField == 58 && ToField == 78 && GetFieldValue(88) == u'r') {
            SetFieldValue(88, QChar(kBlank));
            SetFieldValue(68, QChar(u'r'));
        } else if (FromField == 58 && ToField == 38 && GetFieldValue(18) == u'r') {
            SetFieldValue(18, QChar(kBlank));
            SetFieldValue(48, QChar(u'r'));
        }
        FEnBlackShortCastling = FEnBlackLongCastling = false;
    }

    if (piece == u'P' || piece == u'p') {
        // The pawn taken en passant stands one row behind the target, against the direction of the
        // side that moved.
        if (enPassant) SetFieldValue(ToField + (FWhiteMove ? -1 : 1), QChar(kBlank));
        if (std::abs(FromField - ToField) == 2)
            FTakeOnPassField = IntFieldToStrField(std::max(FromField, ToField) - 1);
        else
            FTakeOnPassField = QStringLiteral("-");
    } else {
        FTakeOnPassField = QStringLiteral("-");
    }

    // Rights also end when a king or rook is no longer at home, which also covers a rook that was
    // taken or moved.
    const bool whiteKingHome = GetFieldValue(51) == u'K';
    const bool blackKingHome = GetFieldValue(58) == u'k';
    FEnWhiteShortCastling = FEnWhiteShortCastling && whiteKingHome && GetFieldValue(81) == u'R';
    FEnWhiteLongCastling = FEnWhiteLongCastling && whiteKingHome && GetFieldValue(11) == u'R';
    FEnBlackShortCastling = FEnBlackShortCastling && blackKingHome && GetFieldValue(88) == u'r';
    FEnBlackLongCastling = FEnBlackLongCastling && blackKingHome && GetFieldValue(18) == u'r';

    if (FChangeGamerAfterMove) FWhiteMove = !FWhiteMove;

    // Each move adds from, to, digit and ';': 52 to 54 without promotion adds "52540;".
    FMovies +=
        QString::number(FromField) + QString::number(ToField) + QString::number(digit) + u';';

    // Tested after the turn may have changed: the callback runs when the side now to move is not
    // the player's.
    const bool passedAway =
        (FPlayerColor == u'w' && !FWhiteMove) || (FPlayerColor == u'b' && FWhiteMove);
    if (passedAway && FAfterMove) FAfterMove(this);
    return true;
}

// ---------------------------------------------------------------- mate

bool TFENData::CheckmateExists()
{
    // Without a check there is no mate, and FEnMove is left as it was.
    if (!CheckExists()) return false;

    const int king = FindCurrentMoveKing();
    const QChar opponent = FWhiteMove ? u'b' : u'w';
    // Counts the pieces giving check; checker keeps the last one found, which only matters when
    // there is one.
    int checkers = 0, checker = 0;
    for (int col = 1; col <= 8; ++col) {
        for (int row = 1; row <= 8; ++row) {
            const int field = col * 10 + row;
            const QChar c = GetFieldValue(field);
            if ((opponent == u'w' ? IsWhitePiece(c) : IsBlackPiece(c)) && Attacks(field, king)) {
                ++checkers;
                checker = field;
            }
        }
    }

    bool kingEscapes = false;
    // King steps go through CanMovePiece, so each is tested for the king still being in check.
    for (int offset : KingNeighbours(king))
        kingEscapes = kingEscapes || CanMovePiece(king, king + offset);

    const auto ownPiece = [this](QChar c) {
        return FWhiteMove ? IsWhitePiece(c) : IsBlackPiece(c);
    };
    bool mated = !kingEscapes;
    // With two checkers only a king move can help, so taking or blocking is tried only for a
    // single checker.
    if (checkers == 1 && mated) {
        // Any own piece that can take the checker ends the mate; CanMovePiece includes the
        // self-check test when sides change after a move.
        for (int f = 11; f <= 88 && mated; ++f)
            if (OnBoard(f) && ownPiece(GetFieldValue(f)) && CanMovePiece(f, checker)) mated = false;

        // A pawn that just made a double step and gives check can be taken en passant.
        const QChar checkerPiece = GetFieldValue(checker);
        const int passField = StrFieldToIntField(FTakeOnPassField);
        if (mated && passField != 0 && (checkerPiece == u'P' || checkerPiece == u'p') &&
            checker == passField + (FWhiteMove ? -1 : 1)) {
            const QChar ownPawn = FWhiteMove ? u'P' : u'p';
            // Own pawns on the two neighbouring columns of the same row may take en passant.
            for (int side : {-10, 10}) {
                const int f = checker + side;
                if (mated && OnBoard(f) && GetFieldValue(f) == ownPawn &&
                    CanMovePiece(f, passField))
                    mated = false;
            }
        }

        const QChar upper = checkerPiece.toUpper();
        if (mated && (upper == u'B' || upper == u'R' || upper == u'Q')) {
            QList<int> between;
            const int df = king / 10 - checker / 10, dr = king % 10 - checker % 10;
            // Only a queen, rook or bishop can be blocked; the line between checker and king is
            // built from the unit step.
            const bool straight = (df == 0 || dr == 0) && upper != u'B';
            const bool diagonal = std::abs(df) == std::abs(dr) && upper != u'R';
            if (straight || diagonal) {
                const int step = Sign(df) * 10 + Sign(dr);
                for (int f = checker + step; f != king; f += step)
                    between.append(f);
            }
            for (int f = 11; f <= 88 && mated; ++f) {
                if (!OnBoard(f) || !ownPiece(GetFieldValue(f))) continue;
                for (int target : between) {
                    if (!CanMovePiece(f, target)) continue;
                    TFENData copy(FEN(), kRulesOnly);
                    // Each block is tried on a copy, and the side is set back after the move so
                    // that CheckExists still looks at the defender.
                    copy.MovePiece(f, target, QChar(kBlank));
                    copy.setWhiteMove(FWhiteMove);
                    if (!copy.CheckExists()) {
                        mated = false;
                        break;
                    }
                }
            }
        }
    }

    // Reached only when in check: mate stops further moves, otherwise moves are allowed again.
    FEnMove = !mated;
    return mated;
}
