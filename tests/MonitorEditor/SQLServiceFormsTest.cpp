// The field forms of Databricks's REST kinds and ClickHouse's health kinds:
// the fields a user sets and the exact query they write, the fields a query
// shows, and the forms on the editor page, driven as a user would.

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

// Uses EXPECT and not ASSERT because a fatal assertion can only return from a void function. An
// unknown kind is reported, and an empty form goes back so that the caller can carry on.
QueryForm sqlServiceFormOf(const QString &kind)
{
    const auto body = QueryBodies::find(kind);
    EXPECT_TRUE(body.has_value()) << kind.toStdString();
    return body ? body->form : QueryForm{};
}

// Starts from the form's blank fields and lays the given ones over them, so a row names just what
// a user would change. With an empty set the result is what the untouched form writes.
QString sqlServiceWrite(const QString &kind, const QVariantMap &set)
{
    const QueryForm form = sqlServiceFormOf(kind);
    QVariantMap fields = form.blank;
    for (auto it = set.cbegin(); it != set.cend(); ++it)
        fields.insert(it.key(), it.value());
    // The empty form returned for an unknown kind has no writer to call.
    return form.write ? form.write(fields) : QString();
}

// The editor page over a model, offscreen.
// The editor page with what these forms need on top.
struct SQLServicePage : EditorPageWindow::Page {
    using Page::Page;
    // Invokes the menu's "picked" by name with the chosen value, so no pop-up has to open. A
    // failed assertion leaves this helper and not the calling test.
    void pick(const QString &menu, const QString &value)
    {
        QQuickItem *item = find(menu);
        ASSERT_NE(item, nullptr) << menu.toStdString();
        QMetaObject::invokeMethod(item, "picked", Q_ARG(QVariant, QVariant(value)));
        // Lets the page work through the change before the caller reads the query.
        EditorPageWindow::settle();
    }
    // The keys go to the window, which passes them to the item with focus. That is why the field's
    // inner "input" item is looked up and focused first. The text is turned to Latin-1, so it
    // suits plain test strings.
    void type(QQuickItem *item, const QString &text)
    {
        ASSERT_NE(item, nullptr);
        auto *input = qvariant_cast<QQuickItem *>(item->property("input"));
        ASSERT_NE(input, nullptr);
        input->forceActiveFocus();
        EditorPageWindow::settle(30);
        for (const char key : text.toLatin1())
            QTest::keyClick(&window, key);
        EditorPageWindow::settle();
    }
    void click(QQuickItem *item)
    {
        ASSERT_NE(item, nullptr);
        // The click needs window coordinates, so the item's centre is mapped out of its own: an
        // item 40 wide and 20 high is clicked at its local point (20, 10).
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
        EditorPageWindow::settle();
    }
    // A menu that is not found gives an empty list, so a comparison fails with a readable
    // difference.
    QStringList labels(const QString &menu) const
    {
        QStringList out;
        if (QQuickItem *item = find(menu))
            for (const QVariant &option : item->property("options").toList())
                out.append(option.toMap().value(u"label"_s).toString());
        return out;
    }
};

} // namespace

TEST(SQLServiceForms, FieldsWriteTheQuery)
{
    struct Row {
        QString kind;
        QVariantMap set;
        QString query;
    };
    // The rows fix the wording as well as the values. Statuses set as canceled, failed come out as
    // "failed,canceled", in the form's order. A chosen pipeline drops the name, "sales %" loses
    // its space, and " default " loses its outer ones. A form left blank may still write a
    // default, such as "lookback:24h", or nothing, as for disk space.
    const QList<Row> rows{
        {u"databricks.job-runs"_s, {}, u"lookback:24h"_s},
        {u"databricks.job-runs"_s,
         {{u"jobs"_s, QStringList{u"123"_s, u"456"_s}}, {u"statuses"_s, QStringList{u"canceled"_s, u"failed"_s}},
          {u"lookback"_s, u"7d"_s}},
         u"job:123 job:456 status:failed,canceled lookback:7d"_s},
        {u"databricks.pipeline-updates"_s, {}, u"status:failed"_s},
        {u"databricks.pipeline-updates"_s,
         {{u"pipelines"_s, QStringList{u"p1"_s}}, {u"name"_s, u"sales%"_s}, {u"unhealthyOnly"_s, true},
          {u"statuses"_s, QStringList{u"canceled"_s, u"failed"_s}}},
         u"pipeline:p1 status:failed,canceled health:unhealthy"_s},
        {u"databricks.pipeline-updates"_s, {{u"name"_s, u"sales %"_s}}, u"name:sales% status:failed"_s},
        {u"databricks.sql-alerts"_s, {}, u"state:triggered"_s},
        {u"databricks.sql-alerts"_s,
         {{u"alerts"_s, QStringList{u"a1"_s, u"a2"_s}}, {u"states"_s, QStringList{u"error"_s, u"triggered"_s}}},
         u"alert:a1 alert:a2 state:triggered,error"_s},
        {u"clickhouse.disk-space"_s, {}, QString()},
        {u"clickhouse.stuck-mutations"_s, {{u"key"_s, u"over"_s}, {u"value"_s, u"1d"_s}}, u"over:1d"_s},
        {u"clickhouse.long-queries"_s, {{u"key"_s, u"over"_s}, {u"value"_s, u"2h"_s}, {u"cluster"_s, u" default "_s}},
         u"over:2h cluster:default"_s},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the kind is printed because several
    // rows share one.
    for (const Row &row : rows)
        EXPECT_EQ(sqlServiceWrite(row.kind, row.set), row.query) << row.kind.toStdString();
}

TEST(SQLServiceForms, QueriesShowTheirFields)
{
    // Reading gives an optional: a query the fields cannot show comes back as nullopt, not as a
    // partly filled form.
    const auto read = [](const QString &kind, const QString &query) { return sqlServiceFormOf(kind).read(query); };
    auto fields = read(u"databricks.job-runs"_s, u"job:1 status:TIMEDOUT,failed"_s);
    ASSERT_TRUE(fields);
    // The query has TIMEDOUT first and in capitals; the fields hold it in lower case and in the
    // form's order, after failed.
    EXPECT_EQ(fields->value(u"statuses"_s).toStringList(), (QStringList{u"failed"_s, u"timedout"_s}));
    // The query names no lookback, so the default of 24h is shown.
    EXPECT_EQ(fields->value(u"lookback"_s).toString(), u"24h"_s);
    // The word is known but 2h is no value this form can show, so the whole read is refused. The
    // same goes for state:ok below.
    EXPECT_EQ(read(u"databricks.job-runs"_s, u"lookback:2h"_s), std::nullopt);
    EXPECT_EQ(read(u"databricks.sql-alerts"_s, u"state:ok"_s), std::nullopt);
    fields = read(u"databricks.pipeline-updates"_s, u""_s);
    // Here an empty query is readable and stands for the default status.
    EXPECT_EQ(fields->value(u"statuses"_s).toStringList(), QStringList{u"failed"_s});
    EXPECT_EQ(fields->value(u"unhealthyOnly"_s).toBool(), false);

    // ClickHouse: the menu holds the steps and the current value, spoken.
    const auto labels = [](const QVariantMap &f) {
        QStringList out;
        for (const QVariant &option : f.value(u"options"_s).toList())
            out.append(option.toMap().value(u"label"_s).toString());
        return out;
    };
    fields = read(u"clickhouse.failed-queries"_s, u"lookback:90m"_s);
    // 90m is not one of the usual steps. It is added in its place by size, between 1 hr and 3 hr,
    // and spoken as "1 hr 30 min".
    EXPECT_EQ(labels(*fields), (QStringList{u"15 min"_s, u"30 min"_s, u"1 hr"_s, u"1 hr 30 min"_s, u"3 hr"_s, u"6 hr"_s,
                                            u"12 hr"_s, u"1 day"_s}));
    EXPECT_EQ(fields->value(u"current"_s).toString(), u"90m"_s);
    EXPECT_TRUE(fields->value(u"takesCluster"_s).toBool());
    fields = read(u"clickhouse.failed-queries"_s, u"over:5m"_s); // another kind's word: the default shows
    EXPECT_EQ(fields->value(u"current"_s).toString(), u"1h"_s);
    // 150% is out of range: the default of 15% shows, and unlike 90m above the value is not added
    // to the menu.
    fields = read(u"clickhouse.disk-space"_s, u"below:150%"_s);
    EXPECT_EQ(fields->value(u"current"_s).toString(), u"15%"_s);
    EXPECT_EQ(labels(*fields), (QStringList{u"5%"_s, u"10%"_s, u"15%"_s, u"20%"_s, u"25%"_s, u"30%"_s}));
    EXPECT_FALSE(fields->value(u"takesCluster"_s).toBool());
    EXPECT_EQ(labels(*read(u"clickhouse.too-many-parts"_s, u""_s)),
              (QStringList{u"100 parts"_s, u"150 parts"_s, u"300 parts"_s, u"500 parts"_s, u"1000 parts"_s,
                           u"2000 parts"_s}));
    // A kind whose query is written by hand has no field form, so the lookup finds nothing.
    EXPECT_FALSE(QueryBodies::find(u"clickhouse.custom-sql"_s).has_value());
}

TEST(SQLServiceFormsPage, ClickHouseThresholdAndCluster)
{
    EditorHarness h;
    MonitorEditorModel model(h.services());
    ASSERT_TRUE(model.openNew(u"clickhouse.disk-space"_s));
    {
        // The inner block ends this page before the second model is made and shown in a page of
        // its own.
        SQLServicePage p(model);
        ASSERT_NE(p.find(u"thresholdMenu"_s), nullptr);
        EXPECT_EQ(p.find(u"thresholdMenu"_s)->property("selection").toString(), u"15%"_s);
        // Disk space takes no cluster, so the page leaves the field out; the long-queries page
        // below has it.
        EXPECT_EQ(p.find(u"clusterField"_s), nullptr);
        EXPECT_EQ(model.queryText(), QString()); // nothing written until a pick
        p.pick(u"thresholdMenu"_s, u"20%"_s);
        EXPECT_EQ(model.queryText(), u"below:20%"_s);
    }
    MonitorEditorModel queries(h.services());
    ASSERT_TRUE(queries.openNew(u"clickhouse.long-queries"_s, QString(), u"over:2m cluster:old"_s));
    SQLServicePage p(queries);
    // value(1) gives an empty string when the menu is missing or too short, where at(1) would stop
    // the run.
    EXPECT_EQ(p.labels(u"thresholdMenu"_s).value(1), u"2 min"_s);
    p.pick(u"thresholdMenu"_s, u"2h"_s);
    // Picking another threshold replaces that word alone and leaves the cluster in the query.
    EXPECT_EQ(queries.queryText(), u"over:2h cluster:old"_s);
    QQuickItem *cluster = p.find(u"clusterField"_s);
    ASSERT_NE(cluster, nullptr);
    auto *input = qvariant_cast<QQuickItem *>(cluster->property("input"));
    ASSERT_NE(input, nullptr);
    // Without focus on the inner input the two key presses below would not reach the field.
    input->forceActiveFocus();
    // Select all, then one Backspace: the three letters of "old" go in a single step.
    QTest::keyClick(&p.window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&p.window, Qt::Key_Backspace);
    EditorPageWindow::settle();
    // An emptied cluster takes its whole word with it and leaves no bare "cluster:" behind.
    EXPECT_EQ(queries.queryText(), u"over:2h"_s);
}

TEST(SQLServiceFormsPage, DatabricksChipsMenusAndTheNameField)
{
    EditorHarness h;
    MonitorEditorModel runs(h.services());
    ASSERT_TRUE(runs.openNew(u"databricks.job-runs"_s));
    {
        // Each page lives in its own block, so it is gone before the next model gets one.
        SQLServicePage p(runs);
        ASSERT_NE(p.find(u"chip:failed"_s), nullptr);
        // A new monitor starts with failed and timedout chosen and canceled off.
        EXPECT_TRUE(p.find(u"chip:failed"_s)->property("checked").toBool());
        EXPECT_TRUE(p.find(u"chip:timedout"_s)->property("checked").toBool());
        EXPECT_FALSE(p.find(u"chip:canceled"_s)->property("checked").toBool());
        EXPECT_EQ(p.find(u"lookbackMenu"_s)->property("selection").toString(), u"24h"_s);
        p.click(p.find(u"chip:canceled"_s));
        // While the default results stood, the form had no need to write them. With canceled added
        // they differ from the default, so the full status list is written out.
        EXPECT_EQ(runs.queryText(), u"status:failed,timedout,canceled lookback:24h"_s);
        p.pick(u"lookbackMenu"_s, u"3d"_s);
        EXPECT_EQ(runs.queryText(), u"status:failed,timedout,canceled lookback:3d"_s);
        p.click(p.find(u"chip:timedout"_s));
        p.click(p.find(u"chip:canceled"_s));
        // Two chips are turned off again, and the lookback picked earlier stays as it was.
        EXPECT_EQ(runs.queryText(), u"status:failed lookback:3d"_s);
        // The last result chosen cannot be turned off.
        EXPECT_FALSE(p.find(u"chip:failed"_s)->isEnabled());
    }
    MonitorEditorModel updates(h.services());
    ASSERT_TRUE(updates.openNew(u"databricks.pipeline-updates"_s));
    {
        SQLServicePage p(updates);
        QQuickItem *name = p.find(u"nameField"_s);
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(name->isEnabled());
        EXPECT_EQ(name->property("placeholder").toString(), u"Any name"_s);
        // Typed key by key without Return: a plain text field writes to the query as it changes.
        p.type(name, u"sales%"_s);
        EXPECT_EQ(updates.queryText(), u"name:sales% status:failed"_s);
        p.click(p.find(u"unhealthyOnly"_s));
        EXPECT_EQ(updates.queryText(), u"name:sales% status:failed health:unhealthy"_s);
        // A pipeline named: the name field turns off and the query names the
        // pipeline alone (the query cannot carry both).
        updates.setFormValue(u"pipelines"_s, QStringList{u"p1"_s});
        // The value was set on the model and not through a control, so the page needs a moment to
        // follow before its name field is read.
        EditorPageWindow::settle();
        EXPECT_FALSE(p.find(u"nameField"_s)->isEnabled());
        EXPECT_EQ(updates.queryText(), u"pipeline:p1 status:failed health:unhealthy"_s);
        updates.setFormValue(u"pipelines"_s, QStringList{});
        EditorPageWindow::settle();
        EXPECT_TRUE(p.find(u"nameField"_s)->isEnabled());
        // Removing the pipeline enables the name field again but does not bring "sales%" back:
        // choosing the pipeline had dropped it from the query.
        EXPECT_EQ(updates.queryText(), u"status:failed health:unhealthy"_s);
    }
    MonitorEditorModel alerts(h.services());
    ASSERT_TRUE(alerts.openNew(u"databricks.sql-alerts"_s));
    SQLServicePage p(alerts);
    EXPECT_TRUE(p.find(u"chip:triggered"_s)->property("checked").toBool());
    EXPECT_FALSE(p.find(u"chip:error"_s)->property("checked").toBool());
    // With error turned on beside triggered, the query lists both in the form's order.
    p.click(p.find(u"chip:error"_s));
    EXPECT_EQ(alerts.queryText(), u"state:triggered,error"_s);
}
