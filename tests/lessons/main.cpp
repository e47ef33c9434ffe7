#include "TestRegistry.h"

#include <QGuiApplication>

// The lesson models draw board pictures, which needs a GUI application (offscreen).
TAVLORA_TEST_MAIN(QGuiApplication)
