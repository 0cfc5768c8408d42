// The application's test executables run inside a QApplication, so menus,
// QML engines and painted items work as in the program. Without a platform
// named by the environment they draw offscreen: view models need no display.
#include <QtWidgets/QApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Window tests draw on the display scripts/test starts.
    if (!qEnvironmentVariableIsEmpty("QUENLARK_TEST_WINDOWS") && !qEnvironmentVariableIsEmpty("QUENLARK_TEST_DISPLAY")) {
        qputenv("DISPLAY", qgetenv("QUENLARK_TEST_DISPLAY"));
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
