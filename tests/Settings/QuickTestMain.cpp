// The control kit's QtQuickTest cases, with the settings module and the
// design tokens linked in.
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(QuenlarkSettingsPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkThemePlugin)

class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral("qrc:/qt/qml")); }
};

QUICK_TEST_MAIN_WITH_SETUP(settings_kit, Setup)

#include "QuickTestMain.moc"
