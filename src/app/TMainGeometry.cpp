/*
 * Reads and writes the main window's state and rectangle as decimal strings in the settings list;
 * each key falls back on its own when it is missing or not a number.
 */
#include "TMainGeometry.h"

#include "TNameValueList.h"

namespace {

int ReadInt(const TNameValueList& params, const char* key, int fallback)
{
    bool ok = false;
    // Trimmed first, so " 120 " reads as 120, while "abc" or an empty value fails toInt and gives
    // the fallback.
    const int value = params.Value(QLatin1String(key)).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

TMainGeometry TMainGeometry::Read(const TNameValueList& params, const QSize& screen)
{
    TMainGeometry geometry;
    geometry.State = ReadInt(params, "MainFormWindowState", Maximised);
    // Each part falls back alone: a stored left of 100 with no width or top on a 1920x1080 screen
    // gives QRect(100, 0, 1920, 1080).
    geometry.Rect = QRect(ReadInt(params, "MainFormLeft", 0), ReadInt(params, "MainFormTop", 0),
                          ReadInt(params, "MainFormWidth", screen.width()),
                          ReadInt(params, "MainFormHeight", screen.height()));
    return geometry;
}

void TMainGeometry::Write(TNameValueList& params) const
{
    params.SetValue(QStringLiteral("MainFormLeft"), QString::number(Rect.left()));
    params.SetValue(QStringLiteral("MainFormTop"), QString::number(Rect.top()));
    params.SetValue(QStringLiteral("MainFormHeight"), QString::number(Rect.height()));
    params.SetValue(QStringLiteral("MainFormWidth"), QString::number(Rect.width()));
    params.SetValue(QStringLiteral("MainFormWindowState"), QString::number(State));
}
