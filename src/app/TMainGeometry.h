#pragma once

#include <QRect>
#include <QSize>

class TNameValueList;

// The main window's place between runs: the keys MainFormWindowState ("0" normal, "1"
// minimised, "2" maximised), MainFormLeft, MainFormTop, MainFormHeight and MainFormWidth.
struct TMainGeometry
{
    enum TState
    {
        Normal = 0,
        Minimised = 1,
        Maximised = 2,
    };
    int State = Maximised; // another number leaves the window as it is
    QRect Rect;            // left, top, width, height

    // Missing keys: state 2, left and top 0, the screen's height and width.
    static TMainGeometry Read(const TNameValueList& params, const QSize& screen);
    // The size is written whatever the state.
    void Write(TNameValueList& params) const;
};
