/*
 * Builds the browser test runner on a QApplication, for tests that show real widgets.
 */
#include "TestRegistry.h"

#include <QApplication>

TAVLORA_TEST_MAIN(QApplication)
