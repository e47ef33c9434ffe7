#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAppUi)
// Start-up's steps with their times, for the start-up figures.
Q_DECLARE_LOGGING_CATEGORY(lcStartup)
