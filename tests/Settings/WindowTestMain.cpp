// The window tests run on the X display scripts/test started, with the
// settings module (and the design tokens) linked in.
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(QuenlarkSettingsPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkItemsPlugin)
#ifdef QUENLARK_HAS_THEME
Q_IMPORT_QML_PLUGIN(QuenlarkThemePlugin)
#endif

int main(int argc, char **argv)
{
    // Without a display the tests skip (or fail under scripts/test).
    if (qEnvironmentVariableIsEmpty("QUENLARK_TEST_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    else
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
