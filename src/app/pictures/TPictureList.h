#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QPainter;
class QRectF;

// A shared list of pictures reached by index, drawn from SVG so that they stay sharp at any
// device pixel ratio. imgButtons holds the 56 pictures of the buttons of every window (0
// folder_open ... 54 Connected, 55 Disconnected); imgNumCollection the slot marker (0) and the
// numbers 1 to 16 of the collection slots.
class TPictureList
{
public:
    static const TPictureList& imgButtons();
    static const TPictureList& imgNumCollection();

    int Count() const { return int(FFiles.size()); }
    // An empty icon for an index out of range.
    QIcon Icon(int index) const;
    // The picture at a logical size for a device pixel ratio (the pixmap carries that ratio).
    QPixmap Pixmap(int index, const QSize& size, qreal devicePixelRatio) const;
    // Draws the picture into a rectangle of a painter, sharp on the painter's device: from a
    // pixmap made once per picture, size in device pixels and opacity and kept in
    // QPixmapCache (UI thread only, as every pixmap).
    void Draw(QPainter& painter, const QRectF& target, int index, qreal opacity = 1.0) const;
    // The resource file behind an index.
    QString File(int index) const { return FFiles.value(index); }

    // The button pictures by name, as the windows use them.
    enum TButton
    {
        folder_open = 0, copy = 1, add = 2, text = 3, information = 4, list = 5, users = 6,
        key = 7, cancel = 8, board = 9, board_with_pieces = 10, prior_board = 11,
        next_board = 12, update = 13, user = 14, edit_board = 15, checkmate = 16, draw = 17,
        hide_information = 18, view_information = 19, ChessBoard = 20, Lessons = 21,
        moves32 = 22, start_board = 23, add_green = 24, apply = 25, import_ = 26, export_ = 27,
        document = 28, add_document = 29, empty = 30, edit_document = 31,
        arrow_left_in_circle = 32, arrow_right_in_circle = 33, history = 34,
        configuration = 35, move_arrows = 36, AnswerStockFishEnable = 37,
        AnswerManualEnable = 38, AnswerNoneEnable = 39, move_enabled = 40, move_disabled = 41,
        marker_moves = 42, demo_chessboard = 43, view_start_fen = 44, sound = 45,
        no_sound = 46, pause = 47, play = 48, stop = 49, add_to_list = 50, data_in_list = 51,
        delete_ = 52, board_rotate = 53, Connected = 54, Disconnected = 55,
    };

private:
    explicit TPictureList(const QString& folder);
    // The picture of a valid index filling pixels (proportions kept), from the cache.
    QPixmap Rendered(int index, const QSize& pixels, qreal opacity) const;
    QStringList FFiles;
};
