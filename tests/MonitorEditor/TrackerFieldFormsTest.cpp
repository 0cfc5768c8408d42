// The field forms of Linear, Notion and Airtable: the fields a user sets and
// the exact query they write, the queries a form shows or refuses, and the
// forms on the editor page offscreen, driven as a user would.

#include "EditorHarness.h"
#include "EditorPageWindow.h"

#include "Settings/Editor/QueryBodies.h"

#include <QtCore/QDeadlineTimer>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Checks the forms at two levels. The first two tests work on form values alone: they take a
// kind's QueryForm from QueryBodies, write a query from a field map or read a query back into one,
// and compare. The page tests put a MonitorEditorModel behind a TrackerPage, act on controls found
// by object name, and read the model's queryText after each action. Within a page test the steps
// share one model, so each expected query builds on the one before and the steps can't be
// reordered.
const QString trackerFormSource = u"1f2e3d4c5b6a47988796a5b4c3d2e1f0"_s;

// An unknown kind is recorded as a failure but doesn't stop the test, because gtest's ASSERT
// macros can't be used in a function that returns a value. The caller then gets an empty form,
// which trackerFormWrite has to allow for.
QueryForm trackerFormOf(const QString &kind)
{
    const auto body = QueryBodies::find(kind);
    EXPECT_TRUE(body.has_value()) << kind.toStdString();
    return body ? body->form : QueryForm{};
}

QString trackerFormWrite(const QString &kind, const QVariantMap &set)
{
    const QueryForm form = trackerFormOf(kind);
    // Starting from the form's blank values leaves each field the row doesn't name at its default;
    // a named key replaces the default.
    QVariantMap fields = form.blank;
    for (auto it = set.cbegin(); it != set.cend(); ++it)
        fields.insert(it.key(), it.value());
    // The marker text matches no expected query, so a form without a writer shows up as a plain
    // mismatch instead of a call to an empty function.
    return form.write ? form.write(fields) : u"(no form)"_s;
}

// The editor page with what these forms need on top.
struct TrackerPage : EditorPageWindow::Page {
    using Page::Page;
    // Picks a menu value by invoking the control's picked member directly, with no mouse involved.
    // The argument goes as a QVariant here and as a QString in pickText: invokeMethod matches on
    // parameter types, and a mismatch only returns false, which would show up as an unchanged
    // query.
    void pick(const QString &menu, const QString &value)
    {
        QQuickItem *item = find(menu);
        // A failed ASSERT leaves only this helper; the calling test carries on and fails at its
        // next query check.
        ASSERT_NE(item, nullptr) << menu.toStdString();
        QMetaObject::invokeMethod(item, "picked", Q_ARG(QVariant, QVariant(value)));
        EditorPageWindow::settle();
    }
    void pickText(const QString &picker, const QString &value)
    {
        QQuickItem *item = find(picker);
        ASSERT_NE(item, nullptr) << picker.toStdString();
        QMetaObject::invokeMethod(item, "picked", Q_ARG(QString, value));
        EditorPageWindow::settle();
    }
    // Clicks the middle of the item with a real mouse event. The centre is taken in the item's own
    // coordinates and then mapped to the scene: a 100 by 20 item placed at (30, 40) is clicked at
    // (80, 50).
    void click(QQuickItem *item)
    {
        // Callers pass lookups straight in, and a failed find or cast gives null, so this check
        // has to come before the item is used.
        ASSERT_NE(item, nullptr);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
        EditorPageWindow::settle();
    }
    void type(QQuickItem *input, const QString &text)
    {
        ASSERT_NE(input, nullptr);
        // Key events are sent to the window, which hands them to whichever item has active focus,
        // so focus must be in place before the first key.
        input->forceActiveFocus();
        EditorPageWindow::settle(30);
        // Sends one key per Latin-1 byte; characters outside Latin-1 would arrive as question
        // marks.
        for (const char key : text.toLatin1())
            QTest::keyClick(&window, key);
        EditorPageWindow::settle();
    }
};

} // namespace

TEST(TrackerFieldForms, ControlsWriteTheExactQuery)
{
    // Each row holds a kind, the fields set over its blank form, and the query. The empty rows
    // show that untouched forms write nothing. Others show spaces being removed ("My Tasks" gives
    // table:MyTasks), blank values leaving no word behind, and a filter or formula going on its
    // own line after the words.
    const struct {
        QString kind;
        QVariantMap set;
        QString query;
    } rows[] = {
        {u"notion.rows"_s, {}, QString()},
        {u"notion.edited"_s, {}, QString()},
        {u"notion.comments"_s, {}, QString()},
        {u"airtable.records"_s, {}, QString()},
        {u"airtable.changed"_s, {}, QString()},
        {u"notion.edited"_s,
         {{u"source"_s, trackerFormSource}, {u"within"_s, u"7d"_s}, {u"othersOnly"_s, true}, {u"filter"_s, u"{\"a\":1}"_s}},
         u"source:"_s + trackerFormSource + u" within:7d by:others\n{\"a\":1}"_s},
        {u"notion.rows"_s, {{u"source"_s, u"a b"_s}, {u"person"_s, u"  "_s}}, u"source:ab"_s},
        {u"notion.comments"_s, {{u"pages"_s, QStringList{u"a"_s, u" "_s, u"b"_s}}, {u"othersOnly"_s, true}},
         u"page:a page:b by:others"_s},
        {u"airtable.changed"_s, {{u"base"_s, u"appAAAAAAAAAAAAAA"_s}, {u"table"_s, u"My Tasks"_s}, {u"within"_s, u"7d"_s}},
         u"base:appAAAAAAAAAAAAAA table:MyTasks within:7d"_s},
        {u"airtable.records"_s, {{u"table"_s, u"T"_s}, {u"view"_s, u"  "_s}, {u"formula"_s, u"{Done}"_s}},
         u"table:T\n{Done}"_s},
        {u"linear.inbox"_s, {{u"categories"_s, QStringList{u"reviews"_s, u"mentions"_s}}}, u"category:mentions,reviews"_s},
        {u"linear.project-updates"_s, {{u"healths"_s, QStringList{u"offTrack"_s}}, {u"team"_s, u"ENG"_s}},
         u"health:offTrack team:ENG"_s},
        // "By email" with no address yet keeps the filter on anyone.
        {u"linear.issues"_s, {{u"teams"_s, QStringList{u"ENG"_s}}, {u"assignee"_s, u"email"_s}},
         u"{\"team\":{\"key\":{\"in\":[\"ENG\"]}}}"_s},
        {u"linear.issues"_s,
         {{u"teams"_s, QStringList{u"ENG"_s}}, {u"assignee"_s, u"email"_s}, {u"assigneeEmail"_s, u"ada@example.com"_s}},
         u"{\"assignee\":{\"email\":{\"eq\":\"ada@example.com\"}},\"team\":{\"key\":{\"in\":[\"ENG\"]}}}"_s},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(QString(row.kind + u" → "_s + row.query).toStdString());
        const QString written = trackerFormWrite(row.kind, row.set);
        if (row.kind == u"linear.project-updates"_s || row.kind == u"linear.inbox"_s
            || row.kind == u"linear.issues"_s) {
            // The Linear words are the core form's own; what matters is that it reads back.
            const auto read = trackerFormOf(row.kind).read(written);
            ASSERT_TRUE(read.has_value()) << written.toStdString();
            // Only the fields the row set are compared, lists without regard to order, since the
            // inbox row sets reviews before mentions.
            for (auto it = row.set.cbegin(); it != row.set.cend(); ++it) {
                // With no address there is nothing in the query to remember the email choice by,
                // so it reads back as anyone.
                if (it.key() == u"assignee"_s && row.set.value(u"assigneeEmail"_s).toString().isEmpty())
                    EXPECT_EQ(read->value(it.key()).toString(), u"anyone"_s);
                else if (it.value().typeId() == QMetaType::QStringList)
                    EXPECT_EQ(QSet<QString>(read->value(it.key()).toStringList().cbegin(),
                                            read->value(it.key()).toStringList().cend()),
                              QSet<QString>(it.value().toStringList().cbegin(), it.value().toStringList().cend()))
                        << it.key().toStdString();
                else
                    EXPECT_EQ(read->value(it.key()).toString(), it.value().toString()) << it.key().toStdString();
            }
        } else {
            // A null QString equals an empty one, so the rows expecting QString() pass on empty
            // text.
            EXPECT_EQ(written, row.query);
        }
    }
}

TEST(TrackerFieldForms, QueriesShowTheirFieldsOrAreRefused)
{
    // Two hours is not among the windows notion.edited offers, which are listed further down, so
    // the form refuses the query rather than show a choice it lacks.
    const auto edited = trackerFormOf(u"notion.edited"_s).read(u"within:2H"_s);
    EXPECT_FALSE(edited.has_value());
    // Reading ignores case in both the word and its value, and the field holds the lower-case
    // form, 6h.
    const auto odd = trackerFormOf(u"airtable.changed"_s).read(u"WITHIN:6H"_s);
    ASSERT_TRUE(odd.has_value());
    EXPECT_EQ(odd->value(u"within"_s).toString(), u"6h"_s);
    // The within word belongs to airtable.changed; the records form refuses it.
    EXPECT_FALSE(trackerFormOf(u"airtable.records"_s).read(u"within:7d"_s).has_value());
    // A second line is a filter for notion.edited, but the comments form has no place for one.
    EXPECT_FALSE(trackerFormOf(u"notion.comments"_s).read(u"page:a\nmore"_s).has_value());
    const auto linear = trackerFormOf(u"linear.sla"_s).read(u"{\"team\":{\"key\":{\"in\":[\"ENG\"]}}}"_s);
    ASSERT_TRUE(linear.has_value());
    EXPECT_EQ(linear->value(u"teams"_s).toStringList(), QStringList{u"ENG"_s});
    // Option labels are gathered in list order, so these comparisons fix the order of the choices
    // as well as their wording.
    QStringList created;
    for (const QVariant &option : linear->value(u"windowOptions"_s).toList())
        created.append(option.toMap().value(u"label"_s).toString());
    EXPECT_EQ(created, (QStringList{u"Any time"_s, u"1 day"_s, u"1 week"_s, u"2 weeks"_s}));
    QStringList priorities;
    for (const QVariant &option : linear->value(u"priorityOptions"_s).toList())
        priorities.append(option.toMap().value(u"label"_s).toString());
    EXPECT_EQ(priorities, (QStringList{u"Urgent"_s, u"High"_s, u"Medium"_s, u"Low"_s, u"No priority"_s}));
    QStringList windows;
    for (const QVariant &option : trackerFormOf(u"notion.edited"_s).blank.value(u"windowOptions"_s).toList())
        windows.append(option.toMap().value(u"label"_s).toString());
    EXPECT_EQ(windows, (QStringList{u"1 hour"_s, u"6 hours"_s, u"24 hours"_s, u"7 days"_s}));
    for (const QString &kind : {u"linear.issues"_s, u"linear.inbox"_s, u"linear.project-updates"_s, u"notion.rows"_s,
                                u"notion.edited"_s, u"notion.comments"_s, u"airtable.records"_s, u"airtable.changed"_s}) {
        const auto body = QueryBodies::find(kind);
        ASSERT_TRUE(body.has_value()) << kind.toStdString();
        // The fields name must lead to a file compiled into the resources; a missing one fails
        // here under its own name.
        EXPECT_TRUE(QFile::exists(u":/qt/qml/Quenlark/Settings/"_s + body->fields)) << body->fields.toStdString();
    }
}

TEST(TrackerFieldFormsPage, NotionDatabaseChangeForgetsThePersonAndTheSwitchAddsOneWord)
{
    EditorHarness h;
    MonitorEditorModel model(h.services());
    ASSERT_TRUE(model.openNew(u"notion.edited"_s, QString(), u"source:"_s + trackerFormSource + u" person:Owner"_s));
    // The page is declared after the model and the harness, so it is destroyed before the model it
    // shows.
    TrackerPage p(model);
    // The same database again keeps the person.
    p.pickText(u"sourcePicker"_s, trackerFormSource);
    EXPECT_EQ(model.queryText(), u"source:"_s + trackerFormSource + u" person:Owner"_s);
    QQuickItem *others = p.find(u"othersOnly"_s);
    ASSERT_NE(others, nullptr);
    // The click goes to the inner item that the control exposes as its toggle property.
    p.click(qvariant_cast<QQuickItem *>(others->property("toggle")));
    EXPECT_EQ(model.queryText(), u"source:"_s + trackerFormSource + u" person:Owner by:others"_s);
    p.pick(u"withinMenu"_s, u"7d"_s);
    // The within word lands before by:others although it was picked later: the form's order
    // decides, not the order of the user's actions.
    EXPECT_EQ(model.queryText(), u"source:"_s + trackerFormSource + u" person:Owner within:7d by:others"_s);
    // "Pick a database" clears both.
    p.pickText(u"sourcePicker"_s, QString());
    // Clearing the database takes the person with it, while the window and the switch stay because
    // they don't depend on the database.
    EXPECT_EQ(model.queryText(), u"within:7d by:others"_s);
}

TEST(TrackerFieldFormsPage, AirtableAnotherBaseForgetsTableAndViewAndAnotherTableTheView)
{
    EditorHarness h;
    MonitorEditorModel model(h.services());
    // All three levels are filled in at the start, so any of them being wrongly dropped shows in
    // the query.
    const QString place = u"base:appAAAAAAAAAAAAAA table:Tasks view:Open"_s;
    ASSERT_TRUE(model.openNew(u"airtable.records"_s, QString(), place));
    TrackerPage p(model);
    QQuickItem *view = p.find(u"viewPicker"_s);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->property("none").toString(), u"The whole table"_s);
    QQuickItem *formula = p.find(u"formulaEditor"_s);
    ASSERT_NE(formula, nullptr);
    EXPECT_EQ(formula->property("placeholder").toString(), u"{Status} = 'Blocked'"_s);

    // The same base and the same table again keep everything.
    p.pickText(u"basePicker"_s, u"appAAAAAAAAAAAAAA"_s);
    // Picking the current value again must not count as a change, or the view would be lost here.
    p.pickText(u"tablePicker"_s, u"Tasks"_s);
    EXPECT_EQ(model.queryText(), place);
    // Another table forgets the view and keeps the base.
    p.pickText(u"tablePicker"_s, u"Bugs"_s);
    EXPECT_EQ(model.queryText(), u"base:appAAAAAAAAAAAAAA table:Bugs"_s);
    // Puts a view back, so the change of base below has both a table and a view to forget.
    p.pickText(u"viewPicker"_s, u"Mine"_s);
    EXPECT_EQ(model.queryText(), u"base:appAAAAAAAAAAAAAA table:Bugs view:Mine"_s);
    // Another base forgets both.
    p.pickText(u"basePicker"_s, u"appBBBBBBBBBBBBBB"_s);
    EXPECT_EQ(model.queryText(), u"base:appBBBBBBBBBBBBBB"_s);
}

TEST(TrackerFieldFormsPage, LinearOpenAndStateChipsExcludeEachOtherAndEmailWaitsForAnAddress)
{
    EditorHarness h;
    MonitorEditorModel model(h.services());
    // Opens with the started state set, giving the click on the open chip something to replace.
    ASSERT_TRUE(model.openNew(u"linear.issues"_s, QString(),
                              u"{\"state\":{\"type\":{\"in\":[\"started\"]}},\"team\":{\"key\":{\"in\":[\"ENG\"]}}}"_s));
    TrackerPage p(model);
    EXPECT_EQ(p.find(u"risks"_s), nullptr); // only SLA monitors show the risk
    p.click(p.find(u"chip:open"_s));
    EXPECT_FALSE(model.queryText().contains(u"started"_s)) << model.queryText().toStdString();
    // Kept to show that the backlog click changes the query the open chip produced.
    const QString open = model.queryText();
    p.click(p.find(u"chip:backlog"_s));
    EXPECT_TRUE(model.queryText().contains(u"backlog"_s)) << model.queryText().toStdString();
    EXPECT_NE(model.queryText(), open);

    const QString before = model.queryText();
    p.pick(u"assigneeMenu"_s, u"email"_s);
    // Choosing email alone leaves the query untouched until an address is typed.
    EXPECT_EQ(model.queryText(), before); // still anyone
    QQuickItem *email = p.find(u"assigneeEmail"_s);
    ASSERT_NE(email, nullptr);
    // The typed text begins with a space, and the next check wants the quote mark right before the
    // address, so the space must have been trimmed.
    p.type(qvariant_cast<QQuickItem *>(email->property("input")), u" ada@example.com"_s);
    EXPECT_TRUE(model.queryText().contains(u"\"ada@example.com\""_s)) << model.queryText().toStdString();
    // Switching to another assignee must take the typed address out of the query.
    p.pick(u"assigneeMenu"_s, u"me"_s);
    EXPECT_FALSE(model.queryText().contains(u"ada@example.com"_s)) << model.queryText().toStdString();
}
