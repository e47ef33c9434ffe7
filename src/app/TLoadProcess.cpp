/*
 * Loads the start-up animation table once at construction; each Step then advances the counter and
 * looks up that value's placement, so Step calls must come in order from the first.
 */
#include "TLoadProcess.h"

#include "AppStoreLog.h"
#include "Lang.h"
#include "TextFile.h"

TLoadProcess::TLoadProcess()
{
    QString text;
    if (!TextFile::ReadText(QStringLiteral(":/app/LoadingFEN"), text))
        qCWarning(lcAppStore) << "the start-up animation table is missing";
    SL_FENS.SetText(text);
}

QString TLoadProcess::StepKey(int value)
{
    return QStringLiteral("step%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString TLoadProcess::PlacementFor(int value) const
{
    return SL_FENS.Value(StepKey(value)).trimmed();
}

TLoadProcess::TStep TLoadProcess::Step(const QString& NameStep)
{
    TStep step;
    if (!NameStep.isEmpty()) {
        step.HasLine = true;
        step.Line = Lang(NameStep);
    }
    // Incremented before the lookup, so the first step shows step01 and never step00.
    ++FValue;
    step.Placement = PlacementFor(FValue);
    return step;
}
