/*
 * Computes where a live room's boards go, as plain rectangles and without widgets. RowsColumns
 * picks a grid for the board count. SetScene sizes square places to fit the panel, never below
 * kMinSide, centres each place in an equal share of its row, and reports the content size a scroll
 * area needs.
 */
#include "TRoomLayout.h"

#include <algorithm>

void TRoomLayout::RowsColumns(int n, int& rows, int& columns)
{
    // A count of 0, 1 or above 16 falls through to a 1x1 grid.
    if (n == 2) {
        rows = 1;
        columns = 2;
    } else if (n == 3 || n == 4) {
        rows = 2;
        columns = 2;
    } else if (n == 5 || n == 6) {
        rows = 2;
        columns = 3;
    } else if (n >= 7 && n <= 9) {
        rows = 3;
        columns = 3;
    } else if (n >= 10 && n <= 12) {
        rows = 4;
        columns = 3;
    } else if (n >= 13 && n <= 16) {
        rows = 4;
        columns = 4;
    } else {
        rows = 1;
        columns = 1;
    }
}

TRoomLayout TRoomLayout::SetScene(int W, int H, int n)
{
    TRoomLayout layout;
    RowsColumns(n, layout.Rows, layout.Columns);
    const int rows = layout.Rows, columns = layout.Columns;
    // With W 1632, H 900 and n 5 the grid is 2x3, and e = min(1600 / 3, 900 / 2) = min(533, 450) =
    // 450, above kMinSide, so the side is 450.
    const int e = std::max(kMinSide, std::min((W - kMargin) / columns, H / rows));
    layout.Side = e;
    const int k = n - columns * (rows - 1); // boards in the last row
    // Places wider than their column would overlap: then the columns are one side apart and
    // the room scrolls sideways, as it scrolls down when the rows do not fit.
    const bool tooWide = qint64(columns) * e > W - kMargin;
    const bool tooHigh = qint64(rows) * e > H;
    for (int i = 0; i < n; ++i) {
        const int r = i / columns, c = i % columns;
        // The last row's k boards share the whole width so they sit centred: for n 5 in 2x3, k is
        // 2 and each column is 1600 / 2 = 800 wide.
        const int m = r == rows - 1 && k > 0 ? k : columns;
        double x;
        if (tooWide) {
            x = kMargin + double(c) * e;
        } else {
            const double column = double(W - kMargin) / m;
            x = kMargin + c * column + (column - e) / 2;
        }
        double y;
        if (tooHigh) {
            y = double(r) * e;
        } else {
            const double row = double(H) / rows;
            y = r * row + (row - e) / 2;
        }
        layout.Boards.append(QRect(int(x), int(y), e, e));
    }
    // Content starts at the panel size and grows to the farthest place's edges; right() and
    // bottom() are inclusive, hence the +1.
    int right = W, bottom = H;
    for (const QRect& place : std::as_const(layout.Boards)) {
        right = std::max(right, place.right() + 1);
        bottom = std::max(bottom, place.bottom() + 1);
    }
    layout.Content = QSize(right, bottom);
    return layout;
}
