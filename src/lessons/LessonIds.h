#pragma once

#include "WireText.h"

#include <QStringView>

// The ids of the lesson files and of the students. Each names a file or goes into requests,
// so only ASCII digits pass; all zeros name nothing of their own.

// A room, or a student's workplace: ten digits, not all zero (ten zeros are the room's own
// board in a users answer).
inline bool IsTenDigitId(QStringView id)
{
    return WireText::Check10Digit(id) && id != u"0000000000";
}

// A collection (its file <id>.tvl): thirteen digits, not all zero.
inline bool IsCollectionId(QStringView id)
{
    return WireText::Check13Digit(id) && id.toLongLong() > 0;
}
