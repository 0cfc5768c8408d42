// The editor page offscreen over each query body: it loads, draws every card
// without a QML error, and the body's controls reach the model.

#include "EditorHarness.h"
#include "EditorPageWindow.h"

#include <QtCore/QDeadlineTimer>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

// A statically linked QML plugin has to be referenced from code to be linked in and registered;
// without these lines the page's imports may not resolve.
Q_IMPORT_QML_PLUGIN(QuenlarkSettingsPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkItemsPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkThemePlugin)

using namespace Qt::StringLiterals;

namespace {

// A Qt message handler is a plain function without captures, so the collected warnings live in a
// function-local static that both the handler and the tests can reach.
QStringList &editorPageWarnings()
{
    static QStringList warnings;
    return warnings;
}

void editorPageMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Debug and info messages are dropped, and so is any text that does not mention "qml" in some
    // letter case. What is dropped is not printed either, because this handler replaces the
    // previous one.
    if (type != QtDebugMsg && type != QtInfoMsg && message.contains(u"qml"_s, Qt::CaseInsensitive))
        editorPageWarnings().append(message);
}

QQuickItem *editorPageFind(QQuickItem *from, const QString &name)
{
    // Searches depth first, the item itself before its children. isVisible() also takes the
    // ancestors into account, so an item inside a hidden card is not found even if its own flag is
    // set. A null answer therefore means absent or hidden.
    if (from->objectName() == name && from->isVisible())
        return from;
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *found = editorPageFind(child, name))
            return found;
    return nullptr;
}

void editorPageSettle()
{
    // The full 150 ms pass even when nothing is pending. Checks that expect an item to be missing
    // rely on that time, as there is no event to wait for.
    const QDeadlineTimer deadline(150);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(MonitorEditorPage, LoadsOverEveryBody)
{
    EditorHarness h;
    // Each row opens a kind with a query, then names the body the model must choose and an item
    // that must be shown. The query matters as well as the kind: localdev.down shows urlField for
    // a "url:" text, but editAsForm for "port:3000 colour:blue".
    const struct {
        const char16_t *kind;
        const char16_t *query;
        const char16_t *body;
        const char16_t *item;
    } cases[] = {
        {u"fakesql.custom-sql", u"SELECT id FROM orders", u"sql", u"sqlBody"},
        {u"fakesql.validation", u"", u"validation", u"validationBody"},
        {u"shell.lines", u"df /", u"text", u"textBody"},
        {u"localdev.down", u"url:http://localhost:3000/health", u"form", u"urlField"},
        {u"localdev.heavy", u"memory:4GB", u"form", u"memoryField"},
        {u"localdev.ports", u"", u"form", u"portsField"},
        {u"localdev.conflicts", u"", u"form", u"portsField"},
        {u"github.workflow-runs", u"repo:acme/api", u"form", u"statusMenu"},
        {u"github.releases", u"repo:acme/api", u"form", u"repositories"},
        {u"github.security-alerts", u"org:acme", u"form", u"targets"},
        {u"localdev.down", u"port:3000 colour:blue", u"form", u"editAsForm"},
    };
    // Installed before the component is compiled, so that messages from loading the page's types
    // pass through it too.
    const QtMessageHandler previous = qInstallMessageHandler(editorPageMessages);
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/qt/qml"_s);
    QQmlComponent component(&engine);
    // The page is compiled from a snippet of text, so it is reached by its module name, as the
    // application's own QML would import it. One component serves all the cases below.
    component.setData("import QtQuick\nimport Quenlark.Settings\nMonitorEditorPage {}\n", QUrl());
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.kind).toStdString());
        // The list is shared by the whole process; clearing it keeps one case's warnings from
        // failing the next.
        editorPageWarnings().clear();
        MonitorEditorModel model(h.services());
        ASSERT_TRUE(model.openNew(QString::fromUtf16(c.kind), {}, QString::fromUtf16(c.query)));
        EXPECT_EQ(model.queryBody()->body(), QString::fromUtf16(c.body));
        QQuickWindow window;
        window.resize(900, 2200);
        // The model goes in as an initial property, so it is set before the page's bindings are
        // first evaluated. Declared last of the three, the page is also destroyed first, ahead of
        // the window and the model it refers to.
        std::unique_ptr<QObject> made(component.createWithInitialProperties({{u"model"_s, QVariant::fromValue(&model)}}));
        auto *page = qobject_cast<QQuickItem *>(made.get());
        ASSERT_NE(page, nullptr);
        // An item made from a component has no visual parent, and without one it belongs to no
        // window and is not drawn. Ownership stays with the unique_ptr.
        page->setParentItem(window.contentItem());
        page->setSize(QSizeF(900, 2200));
        window.show();
        editorPageSettle();
        EXPECT_NE(editorPageFind(page, QString::fromUtf16(c.item)), nullptr);
        for (const QString &name : {u"headerCard"_s, u"queryCard"_s, u"alertCard"_s, u"scheduleSection"_s,
                                    u"agentsSection"_s, u"advancedSection"_s, u"editorFooter"_s})
            EXPECT_NE(editorPageFind(page, name), nullptr) << name.toStdString();
        // Open the advanced card and switch the trigger: still no error.
        model.advanced()->setShowsAdvanced(true);
        model.alertRule()->setTrigger(u"count"_s);
        // Each schedule mode gets its own settling time, so the controls for "times" are really
        // built before "once" replaces them.
        model.schedule()->setScheduleMode(u"times"_s);
        editorPageSettle();
        model.schedule()->setScheduleMode(u"once"_s);
        editorPageSettle();
        // Read once at the end, so it covers the first load as well as the changes made above.
        EXPECT_TRUE(editorPageWarnings().isEmpty()) << editorPageWarnings().join(u'\n').toStdString();
    }
    qInstallMessageHandler(previous);
}

// Checks a choice that lives in the form alone: the address field replaces the port field while
// the model's query stays empty.
TEST(MonitorEditorPage, TheFormFieldsWriteTheQuery)
{
    EditorHarness h;
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/qt/qml"_s);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quenlark.Settings\nMonitorEditorPage {}\n", QUrl());
    MonitorEditorModel model(h.services());
    ASSERT_TRUE(model.openNew(u"localdev.down"_s));
    QQuickWindow window;
    window.resize(900, 1400);
    std::unique_ptr<QObject> made(component.createWithInitialProperties({{u"model"_s, QVariant::fromValue(&model)}}));
    auto *page = qobject_cast<QQuickItem *>(made.get());
    ASSERT_NE(page, nullptr);
    page->setParentItem(window.contentItem());
    page->setSize(QSizeF(900, 1400));
    window.show();
    editorPageSettle();
    // A new monitor shows the port; the menu's address choice is held until
    // an address is typed, although the query is still empty.
    ASSERT_NE(editorPageFind(page, u"portField"_s), nullptr);
    QQuickItem *fields = editorPageFind(page, u"fields"_s);
    ASSERT_NE(fields, nullptr);
    // The form itself is behind the "item" property of the element named "fields"; the state set
    // below belongs to that inner object.
    QObject *view = qvariant_cast<QObject *>(fields->property("item"));
    ASSERT_NE(view, nullptr);
    // Set directly on the form instead of through its menu, so this covers how the form reacts,
    // not the menu's click.
    view->setProperty("pendingTarget", u"url"_s);
    editorPageSettle();
    EXPECT_EQ(editorPageFind(page, u"portField"_s), nullptr);
    ASSERT_NE(editorPageFind(page, u"urlField"_s), nullptr);
    EXPECT_EQ(model.queryText(), QString());
}

// Ten result rows must show as eight items and a closing line that counts the rest.
TEST(MonitorEditorPage, ThePreviewShowsRowsAsItems)
{
    EditorHarness h;
    h.run = [](const MonitorDraft &) {
        ResultSet result;
        for (const char16_t *name : {u"REPO", u"WORKFLOW", u"TITLE", u"CONCLUSION", u"RUN"})
            result.columns.append({QString::fromUtf16(name), u"text"_s});
        // Ten rows, two more than the preview shows, so the remainder line has something to count.
        for (int i = 0; i < 10; ++i)
            result.rows.append({u"acme/api"_s, u"Deploy"_s, u"Release %1"_s.arg(i + 1), u"failure"_s, QString::number(200 + i)});
        return result;
    };
    const QtMessageHandler previous = qInstallMessageHandler(editorPageMessages);
    editorPageWarnings().clear();
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/qt/qml"_s);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quenlark.Settings\nMonitorEditorPage {}\n", QUrl());
    MonitorEditorModel model(h.services());
    ASSERT_TRUE(model.openNew(u"github.workflow-runs"_s, {}, u"repo:acme/api"_s));
    model.header()->setTitle(u"Failed deploys"_s);
    QQuickWindow window;
    window.resize(900, 2200);
    std::unique_ptr<QObject> made(component.createWithInitialProperties({{u"model"_s, QVariant::fromValue(&model)}}));
    auto *page = qobject_cast<QQuickItem *>(made.get());
    ASSERT_NE(page, nullptr);
    page->setParentItem(window.contentItem());
    page->setSize(QSizeF(900, 2200));
    window.show();
    editorPageSettle();
    // The answer arrives later through the event loop, so the test waits for the model to report
    // items and then gives the page time to lay them out.
    model.runTest();
    ASSERT_TRUE(editorWaitFor([&] { return model.testRun()->testShowsItems(); }));
    editorPageSettle();
    QQuickItem *first = editorPageFind(page, u"previewItem0"_s);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    // A visible item can still be collapsed, so a real height is required too.
    EXPECT_GT(first->height(), 20);
    EXPECT_NE(editorPageFind(page, u"previewItem7"_s), nullptr);
    // Indexes start at 0: previewItem7 is the eighth and last item, and 10 - 8 = 2 gives the "2"
    // in the text below.
    EXPECT_EQ(editorPageFind(page, u"previewItem8"_s), nullptr);
    QQuickItem *more = editorPageFind(page, u"previewMore"_s);
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(more->isVisible());
    EXPECT_EQ(more->property("text").toString(), u"And 2 failed runs more."_s);
    // Hidden items are not found: neither the rows table nor the banner.
    EXPECT_EQ(editorPageFind(page, u"previewTable"_s), nullptr);
    EXPECT_EQ(editorPageFind(page, u"previewEmpty"_s), nullptr);
    EXPECT_TRUE(editorPageWarnings().isEmpty()) << editorPageWarnings().join(u'\n').toStdString();
    qInstallMessageHandler(previous);
}

// Whatever is done to the query in the code editor (keys, line breaks,
// backspaces across lines, a selection typed over, no-break spaces and line
// separators, undo and redo, a replacement from the model, removing it all)
// leaves the model holding the editor's plain text.
TEST(MonitorEditorPage, TheModelHoldsWhatTheCodeEditorHolds)
{
    EditorHarness h;
    MonitorEditorModel model(h.services());
    ASSERT_TRUE(model.openNew(u"fakesql.custom-sql"_s, u"main"_s, u"SELECT id\nFROM orders"_s));
    // Declared after the model so that the page, which refers to it, is destroyed first.
    EditorPageWindow::Page p(model);
    QQuickItem *code = p.find(u"queryEditor"_s);
    ASSERT_NE(code, nullptr);
    auto *edit = qvariant_cast<QQuickItem *>(code->property("editor"));
    ASSERT_NE(edit, nullptr);
    // Key events sent to the window go to the item with active focus; without this the typed text
    // would not reach the editor.
    edit->forceActiveFocus();
    EditorPageWindow::settle(30);
    const auto keys = [&](const char *typed) {
        for (const char *c = typed; *c; ++c)
            QTest::keyClick(&p.window, *c);
    };
    // Reads the editor's present text on each call, so later steps and checks do not work with an
    // old copy.
    const auto text = [&] { return edit->property("text").toString(); };
    // The steps build on one another, so their order matters and one added in between changes the
    // later texts. For example, eight backspaces remove the six characters of "id > 1", the line
    // break and the E of WHERE, leaving "WHER". A no-break space is expected back as a plain
    // space, and both Unicode separators as line breaks.
    const struct {
        const char *name;
        std::function<void()> act;
        // Null means that the exact text is not fixed, as after the redo; an empty string is still
        // compared, as after the removal.
        const char16_t *shown;
    } steps[] = {
        {"keys at the end", [&] { QTest::keyClick(&p.window, Qt::Key_End, Qt::ControlModifier); keys(" WHERE"); },
         u"SELECT id\nFROM orders WHERE"},
        {"a line break and keys", [&] { QTest::keyClick(&p.window, Qt::Key_Return); keys("id > 1"); },
         u"SELECT id\nFROM orders WHERE\nid > 1"},
        {"backspaces across a line break", [&] { for (int i = 0; i < 8; ++i) QTest::keyClick(&p.window, Qt::Key_Backspace); },
         u"SELECT id\nFROM orders WHER"},
        {"a selection typed over", [&] { QMetaObject::invokeMethod(edit, "select", Q_ARG(int, 0), Q_ARG(int, 6)); keys("WITH"); },
         u"WITH id\nFROM orders WHER"},
        {"no-break spaces and separators", [&] { QMetaObject::invokeMethod(edit, "insert", Q_ARG(int, 4), Q_ARG(QString, u"\u00a0a\u2028b\u2029c\n"_s)); },
         u"WITH a\nb\nc\n id\nFROM orders WHER"},
        {"undone once", [&] { QTest::keyClick(&p.window, Qt::Key_Z, Qt::ControlModifier); }, u"WITH id\nFROM orders WHER"},
        {"undone all", [&] { while (edit->property("canUndo").toBool()) QMetaObject::invokeMethod(edit, "undo"); },
         u"SELECT id\nFROM orders"},
        {"redone", [&] { QMetaObject::invokeMethod(edit, "redo"); }, nullptr},
        {"replaced by the model", [&] { model.queryBody()->chooseExample(u"SELECT 2\nFROM refunds"_s); },
         u"SELECT 2\nFROM refunds"},
        {"a key after the replacement", [&] { QTest::keyClick(&p.window, Qt::Key_End, Qt::ControlModifier); keys("x"); },
         u"SELECT 2\nFROM refundsx"},
        {"removed whole", [&] { QMetaObject::invokeMethod(edit, "remove", Q_ARG(int, 0), Q_ARG(int, int(text().size()))); },
         u""},
    };
    for (const auto &step : steps) {
        step.act();
        EditorPageWindow::settle(30);
        if (step.shown) {
            EXPECT_EQ(text(), QString::fromUtf16(step.shown)) << step.name;
        }
        // The rule under test, checked after every step: the model's query equals the editor's
        // plain text, also where no expected text is given.
        EXPECT_EQ(model.queryText(), text()) << step.name;
    }
}
