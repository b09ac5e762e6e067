#include "modLanguage.h"

#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

// One main for every test program: a QApplication on the offscreen platform, settings kept away
// from the user's own (Qt's test mode), the catalogue as the source of the foundation's messages
// (as the program installs it at start-up), then GoogleTest.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    modLanguage::InstallMessageSource();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
