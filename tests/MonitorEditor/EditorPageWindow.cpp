/*
 * Puts the editor page into a window of its own, ready for a test to search and operate. The
 * constructor compiles the page, hands it the model, shows the window and lets events run before
 * it returns. If creation fails, the page pointer stays null and lookups answer null.
 */
#include "EditorPageWindow.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtQml/QQmlComponent>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace EditorPageWindow {

QQuickItem *findShown(QQuickItem *from, const QString &name)
{
    if (from->objectName() == name && from->isVisible())
        return from;
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *found = findShown(child, name))
            return found;
    return nullptr;
}

void settle(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

Page::Page(MonitorEditorModel &model)
{
    engine.addImportPath(u"qrc:/qt/qml"_s);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quenlark.Settings\nMonitorEditorPage {}\n", QUrl());
    // An ASSERT macro returns from its function, which a constructor does not allow, so a failure
    // is recorded here and the code below copes with a null page.
    EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
    // The component may go out of scope after this, but the engine must live as long as the page,
    // so it is a member.
    made.reset(component.createWithInitialProperties({{u"model"_s, QVariant::fromValue(&model)}}));
    page = qobject_cast<QQuickItem *>(made.get());
    window.resize(900, 1600);
    if (page) {
        page->setParentItem(window.contentItem());
        page->setSize(QSizeF(900, 1600));
    }
    window.show();
    settle();
}

} // namespace EditorPageWindow
