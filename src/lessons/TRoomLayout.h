#pragma once

#include <QList>
#include <QRect>
#include <QSize>

// Where the boards of a live room go (SetScene): a grid by the number of boards, square places
// of one side, the last row centred on its own count. Widget-free, so the table and the
// arithmetic are tested on their own.
struct TRoomLayout
{
    // The left margin of the grid.
    static constexpr int kMargin = 32;
    // No board is smaller; a room that does not fit scrolls.
    static constexpr int kMinSide = 375;

    int Rows = 1;
    int Columns = 1;
    int Side = kMinSide;
    QList<QRect> Boards; // in board order
    QSize Content;       // what the places need; at least the panel's size

    // The grid's rows and columns for n boards.
    static void RowsColumns(int n, int& rows, int& columns);
    // The places of n boards in a panel W x H.
    static TRoomLayout SetScene(int W, int H, int n);
};
