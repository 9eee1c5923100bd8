// Entry point of every test program: the offscreen display unless one is chosen, one
// QApplication for the whole run, and modal boxes answered from the test script.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/ui.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    EnableTestScript();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
