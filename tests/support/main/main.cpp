// Every test program creates the Qt application object first: Qt SQL loads its
// drivers as plugins and the widgets need a QApplication.
#include <gtest/gtest.h>
#ifdef ZEZE_TEST_GUI
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif
#include "core/UiServices.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    TestApp app(argc, argv);
    TestApp::setApplicationName(QStringLiteral("zezetest"));
    ::testing::InitGoogleTest(&argc, argv);
    // Tests never block on a dialog: anything not scripted takes its default.
    zeze::HeadlessUi headless;
    zeze::SetUi(&headless);
    const int rc = RUN_ALL_TESTS();
    zeze::SetUi(nullptr);
    return rc;
}
