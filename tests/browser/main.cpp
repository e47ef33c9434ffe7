/*
 * Builds the browser test runner on a QGuiApplication, for tests needing no widgets.
 */
#include "TestRegistry.h"

#include <QGuiApplication>

TAVLORA_TEST_MAIN(QGuiApplication)
