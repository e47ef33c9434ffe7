#pragma once

#include "TNameValueList.h"

#include <QString>

// The start-up window's model: the step counter, which is also the progress bar's value, and
// the animation table SL_FENS (keys step00 to step99, a FEN placement or nothing), loaded from
// the built-in resource LoadingFEN. The picture shown depends only on the value reached.
class TLoadProcess
{
public:
    static constexpr int kMaximum = 100;

    TLoadProcess();

    // What one step brings: a new list line (the translation of a non-empty name), and the
    // placement to draw when the table holds one for the new value.
    struct TStep
    {
        bool HasLine = false;
        QString Line;
        QString Placement; // empty: the picture stays as it is
    };
    // Adds 1 to the value.
    TStep Step(const QString& NameStep);

    int Value() const { return FValue; }
    // "step%.2d": value 1 gives step01, 100 gives step100 (which the table does not hold).
    static QString StepKey(int value);
    QString PlacementFor(int value) const;
    const TNameValueList& Fens() const { return SL_FENS; }

private:
    TNameValueList SL_FENS;
    int FValue = 0;
};
