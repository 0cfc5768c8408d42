// The Stripe, Supabase, dbt Cloud, Datadog, New Relic and Langfuse field
// forms: their menus' labels, the editor's rules around them (a half-typed
// currency, the wording a new monitor takes when shown), and each form on
// the editor page, offscreen, with controls set as a user would and the
// exact query text read back. The dbt jobs list loads from a loopback dbt.

#include "EditorHarness.h"
#include "EditorPageWindow.h"
#include "HostedServiceFixture.h"
#include "QtPrinting.h"

#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "Services/DbtCloud/DbtCloudProvider.h"
#include "Settings/Editor/QueryBodies.h"
#include "Settings/Editor/ServiceFieldMenus.h"
#include "Support/Clock.h"

#include <QtCore/QDeadlineTimer>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Shared by the checks on the menu rules and by the page's menuLabels, so both compare the same
// "label" texts in menu order.
QStringList serviceFormLabels(const QVariantList &options)
{
    QStringList out;
    for (const QVariant &option : options)
        out.append(option.toMap().value(u"label"_s).toString());
    return out;
}

// The editor page over a model in its own offscreen window.
// The editor page with what these forms need on top.
struct ServiceFormPage : EditorPageWindow::Page {
    using Page::Page;
    // The chip of a value inside a chips field.
    QQuickItem *chip(const QString &field, const QString &value) const
    {
        // The search stays inside the named field, so a value that two fields of a page have in
        // common still gives the right chip.
        QQuickItem *chips = find(field);
        return chips ? EditorPageWindow::findShown(chips, u"chip:"_s + value) : nullptr;
    }
    // Gives the label on show. A missing menu gives a text of its own, so the comparison fails
    // readably and no null item is touched.
    QString menuShows(const QString &menu) const
    {
        QQuickItem *item = find(menu);
        return item ? item->property("current").toString() : u"(no menu)"_s;
    }
    QStringList menuLabels(const QString &menu) const
    {
        QQuickItem *item = find(menu);
        return item ? serviceFormLabels(item->property("options").toList()) : QStringList();
    }
    // A menu's pick, as its pop-up sends it.
    void pick(const QString &menu, const QVariant &value)
    {
        // The value is a QVariant because the menus differ: the Stripe lookbacks send a number of
        // hours, others a word such as "7d".
        QQuickItem *item = find(menu);
        ASSERT_NE(item, nullptr) << menu.toStdString();
        QMetaObject::invokeMethod(item, "picked", Q_ARG(QVariant, value));
        EditorPageWindow::settle();
    }
    void click(QQuickItem *item)
    {
        ASSERT_NE(item, nullptr);
        // The centre is mapped from the item's own coordinates to the window's, which the mouse
        // click takes.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
        EditorPageWindow::settle();
    }
    // Keys typed into a field's text input (a text field's or a token
    // field's), which then has the keyboard; Return after them when asked.
    void type(QQuickItem *field, const QString &text, bool thenReturn = false)
    {
        // Focusing does not clear the field: a second call adds to what is there, so "U" and then
        // "SD" make "USD".
        ASSERT_NE(field, nullptr);
        auto *input = qvariant_cast<QQuickItem *>(field->property("input"));
        ASSERT_NE(input, nullptr);
        input->forceActiveFocus();
        EditorPageWindow::settle(30);
        for (const QChar c : text)
            QTest::keyClick(&window, c.toLatin1());
        // In a token field Return turns the typed text into a token; without it the text stays in
        // the input.
        if (thenReturn)
            QTest::keyClick(&window, Qt::Key_Return);
        EditorPageWindow::settle();
    }
};

// A dbt Cloud account on loopback: its jobs list answers, or refuses the token.
struct DbtCloudFieldFixture {
    // Sets up the jobs route, starts the server, then stores a connector with its token and builds
    // the provider on them. "refuses" chooses between an account that answers and one that turns
    // the token away.
    explicit DbtCloudFieldFixture(bool refuses) : dbt(QStringList{u"ab123.us1.dbt.com"_s})
    {
        // The handler runs after the constructor has returned, so it captures "refuses" by value.
        // The route is in place before start(), ready for the first request.
        dbt.routes().Get("/api/v2/accounts/12345/jobs/", [refuses](const httplib::Request &req, httplib::Response &res) {
            // A missing or different token is refused too, so a loaded list also proves that the
            // stored token was sent in this header.
            if (refuses || req.get_header_value("Authorization") != "Token dbtu_TESTTOKEN123") {
                res.status = 401;
                res.set_content(R"({"status":{"code":401,"is_success":false,"user_message":"Invalid token."}})",
                                "application/json");
                return;
            }
            res.set_content(R"({"data":[{"id":11,"name":"Nightly"},{"id":12,"name":"Hourly"}]})", "application/json");
        });
        dbt.start();
        // "main" is the name the tests pass to openNew to get this account.
        store.add(StoredConnector{u"dbtcloud"_s, u"main"_s,
                                  {{u"address"_s, u"https://ab123.us1.dbt.com"_s}, {u"account"_s, u"12345"_s}}, true,
                                  std::nullopt},
                  u"dbtu_TESTTOKEN123"_s);
        provider = std::make_shared<DbtCloudProvider>(store, dbt.fetcher(), names);
    }
    WebTest::HostedServiceFixture dbt;
    // Declared before the store because members are initialised in this order and the store's path
    // is taken from it. It is also destroyed after the store.
    QTemporaryDir home;
    LocalConnectorStore store{home.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>()};
    NameCache names;
    std::shared_ptr<DbtCloudProvider> provider;
};

// Builds the registry anew with the given provider first and the earlier ones behind it in their
// order. The tests call it before they make the model, so that the model is given the new
// registry.
void serviceFormPrepend(EditorHarness &h, ConnectorRegistry::ProviderPointer provider)
{
    QList<ConnectorRegistry::ProviderPointer> providers{std::move(provider)};
    providers += h.registry.providers();
    h.registry = ConnectorRegistry(providers);
}

} // namespace

TEST(ServiceFieldForms, MenusLabelTheirSpans)
{
    using namespace ServiceMenuRules;
    // 72 hours is already listed as 3 days, so the nine usual spans appear and nothing is added.
    EXPECT_EQ(serviceFormLabels(stripeLookbacks(72)),
              (QStringList{u"1 hour"_s, u"6 hours"_s, u"12 hours"_s, u"24 hours"_s, u"2 days"_s, u"3 days"_s, u"7 days"_s,
                           u"14 days"_s, u"30 days"_s}));
    // A span the list lacks is offered once, in its place by size.
    EXPECT_EQ(serviceFormLabels(stripeLookbacks(36)).mid(3, 3),
              (QStringList{u"24 hours"_s, u"36 hours"_s, u"2 days"_s}));
    // 96 hours is a whole number of days and is labelled that way, in seventh place after 3 days.
    // 36 hours above is not, so it stays in hours.
    EXPECT_EQ(serviceFormLabels(stripeLookbacks(96)).at(6), u"4 days"_s);
    EXPECT_EQ(stripeLookbacks(96).size(), 10);
    // Counted in minutes. 45 is one of the ten usual steps; 90 is no whole number of hours and
    // stays in minutes.
    EXPECT_EQ(serviceFormLabels(dbtCloudThresholds(45)),
              (QStringList{u"15 min"_s, u"30 min"_s, u"45 min"_s, u"1 h"_s, u"90 min"_s, u"2 h"_s, u"3 h"_s, u"4 h"_s,
                           u"6 h"_s, u"12 h"_s}));
    // 100 minutes goes between 90 minutes and 2 hours, right after the fifth step.
    EXPECT_EQ(serviceFormLabels(dbtCloudThresholds(100)).mid(4, 3),
              (QStringList{u"90 min"_s, u"100 min"_s, u"2 h"_s}));
    // A value above the largest step goes to the end of the list: 1440 minutes is 24 h, after 12
    // h.
    EXPECT_EQ(serviceFormLabels(dbtCloudThresholds(1440)).last(), u"24 h"_s);
    EXPECT_EQ(serviceFormLabels(options(u"langfuse.windows"_s)),
              (QStringList{u"Last 1h"_s, u"Last 6h"_s, u"Last 24h"_s, u"Last 7d"_s, u"Today"_s}));
    EXPECT_EQ(serviceFormLabels(options(u"langfuse.costGroups"_s)),
              (QStringList{u"The whole project"_s, u"Each model"_s, u"Each trace"_s}));
    EXPECT_EQ(serviceFormLabels(options(u"langfuse.latencyGroups"_s)),
              (QStringList{u"The whole project"_s, u"Each model"_s, u"Each name"_s, u"Each trace"_s}));
    EXPECT_EQ(serviceFormLabels(options(u"langfuse.types"_s)),
              (QStringList{u"Generations"_s, u"Spans"_s, u"Any observation"_s}));
    EXPECT_EQ(serviceFormLabels(options(u"langfuse.levels"_s)), (QStringList{u"Errors"_s, u"Warnings and errors"_s}));
    EXPECT_EQ(serviceFormLabels(options(u"dbtcloud.lookbacks"_s)), (QStringList{u"6h"_s, u"24h"_s, u"3d"_s, u"7d"_s}));
    // A list name that is not known gives an empty list from both functions.
    EXPECT_TRUE(options(u"nothing"_s).isEmpty());
    EXPECT_TRUE(words(u"nothing"_s).isEmpty());
    // Chip titles: each list's own rule, the words as the chip shows them.
    const struct {
        QString list;
        QStringList titles;
    } chips[] = {
        {u"datadog.monitorStates"_s, {u"Alert"_s, u"Warn"_s, u"No data"_s}},
        {u"datadog.severities"_s, {u"SEV-1"_s, u"SEV-2"_s, u"SEV-3"_s, u"SEV-4"_s, u"SEV-5"_s, u"UNKNOWN"_s}},
        {u"datadog.incidentStates"_s, {u"Active"_s, u"Stable"_s, u"Resolved"_s}},
        {u"newrelic.priorities"_s, {u"Critical"_s, u"High"_s, u"Medium"_s, u"Low"_s}},
        {u"newrelic.states"_s, {u"Activated"_s, u"Created"_s}},
        {u"supabase.services"_s, {u"Db"_s, u"Auth"_s, u"Rest"_s, u"Realtime"_s, u"Storage"_s, u"Pooler"_s}},
        {u"supabase.types"_s, {u"Security"_s, u"Performance"_s}},
        {u"supabase.levels"_s, {u"Error"_s, u"Warn"_s, u"Info"_s}},
        {u"dbtcloud.statuses"_s, {u"Error"_s, u"Cancelled"_s}},
        {u"dbtcloud.freshness"_s, {u"Error"_s, u"Warn"_s, u"Runtime error"_s}},
        {u"langfuse.sources"_s, {u"API"_s, u"Eval"_s, u"Annotation"_s}},
    };
    for (const auto &c : chips) {
        SCOPED_TRACE(c.list.toStdString());
        QStringList titles;
        // The words are what the query holds, the titles what the chip shows: nodata becomes "No
        // data", sev-1 "SEV-1", api "API". Comparing whole lists also fixes the number and order
        // of the words.
        for (const QString &word : words(c.list))
            titles.append(chipTitle(c.list, word));
        EXPECT_EQ(titles, c.titles);
    }
}

TEST(ServiceFieldForms, AHalfTypedCurrencyKeepsTheBalanceFormShown)
{
    EditorHarness h;
    MonitorEditorModel model(h.services());
    ASSERT_TRUE(model.openNew(u"stripe.balance"_s));
    model.header()->setTitle(u"Low balance"_s);
    EXPECT_FALSE(model.queryBody()->asText());
    model.setFormValue(u"below"_s, u"100"_s);
    // No currency is needed for the query to be read: the amount stands alone.
    EXPECT_EQ(model.queryText(), u"below:100"_s);
    // One and two letters do not read as a currency yet: the text takes
    // them, the fields stay with what was typed.
    for (const QString &typed : {u"u"_s, u"us"_s}) {
        model.setFormValue(u"currency"_s, typed);
        // The query follows each keystroke even while it cannot be read back into fields.
        // formReadable turns false, but asText must not, or the form would give way to the text
        // under the user's hands.
        EXPECT_EQ(model.queryText(), u"below:100 currency:"_s + typed);
        EXPECT_FALSE(model.queryBody()->formReadable());
        EXPECT_FALSE(model.queryBody()->asText());
        // The form's value keeps what was typed; it cannot be taken from the text, which does not
        // read yet.
        EXPECT_EQ(model.form().value(u"currency"_s).toString(), typed);
    }
    model.setFormValue(u"currency"_s, u"usd"_s);
    EXPECT_EQ(model.queryText(), u"below:100 currency:usd"_s);
    EXPECT_TRUE(model.queryBody()->formReadable());
    // Both fields cleared: the empty text, and the footer says what is missing.
    model.setFormValues({{u"below"_s, QString()}, {u"currency"_s, QString()}});
    EXPECT_EQ(model.queryText(), QString());
    EXPECT_TRUE(model.queryBody()->formReadable());
    EXPECT_EQ(model.problemText(), u"Say how low the balance may go."_s);
    // A currency alone: the connector asks for the amount.
    model.setFormValue(u"currency"_s, u"eur"_s);
    // A different sentence from the one for empty text: here there is a query, and it is the
    // amount that it lacks.
    EXPECT_EQ(model.problemText(), u"Say how low the balance may go: below:100, in the currency's own unit."_s);
}

TEST(ServiceFieldForms, ANewMonitorTakesTheFormsWordingWhenShownASavedOneKeepsItsText)
{
    // Rows with typed text show the form reordering its words, so "tag:env:prod state:alert" puts
    // the state first, or adding a default such as state:activated. Rows without show the default
    // a new monitor starts from.
    const struct {
        QString kind;
        QString typed;
        QString shown; // the new monitor's text once its fields are shown
    } rows[] = {
        {u"datadog.monitors"_s, u"tag:env:prod state:alert"_s, u"state:alert tag:env:prod"_s},
        {u"datadog.incidents"_s, QString(), u"state:active,stable"_s},
        {u"newrelic.issues"_s, u"priority:critical"_s, u"priority:critical state:activated"_s},
        {u"langfuse.errors"_s, QString(), u"lookback:1h"_s},
        {u"langfuse.latency"_s, u"type:span window:6h"_s, u"window:6h type:span"_s},
        {u"langfuse.feedback"_s, QString(), u"score:user-feedback lookback:24h"_s},
        // The other forms that take their wording when shown.
        {u"pagerduty.oncall-now"_s, QString(), u"user:me"_s},
        {u"pagerduty.assigned"_s, QString(), u"status:triggered,acknowledged"_s},
        {u"docker.down"_s, QString(), u"name:*"_s},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.kind.toStdString());
        EditorHarness h;
        MonitorEditorModel fresh(h.services());
        ASSERT_TRUE(fresh.openNew(row.kind, QString(), row.typed));
        {
            // Showing the page is what rewords the query; the model alone leaves it as typed.
            // Finding "fields" proves that the form was up, and the block closes the page before
            // the text is read.
            ServiceFormPage p(fresh);
            EXPECT_NE(p.find(u"fields"_s), nullptr);
        }
        EXPECT_EQ(fresh.queryText(), row.shown);
        // The same text saved: opening it rewrites nothing.
        if (row.typed.isEmpty())
            continue;
        // The file holds the typed text in its old wording, so a rewrite on showing the form would
        // be noticed.
        const QString path = h.write(u"saved.sql"_s, "-- name: Saved\n-- kind: " + row.kind.toUtf8() + "\n\n"
                                                         + row.typed.toUtf8() + "\n");
        MonitorEditorModel saved(h.services());
        ASSERT_TRUE(saved.openFile(path));
        {
            ServiceFormPage p(saved);
            EXPECT_NE(p.find(u"fields"_s), nullptr);
        }
        EXPECT_EQ(saved.queryText(), row.typed);
        // An unchanged text is not enough: the file must not count as edited just because its form
        // was shown.
        EXPECT_FALSE(saved.isEdited());
    }
}

TEST(ServiceFieldFormsPage, StripeLookbackMenusAndChips)
{
    EditorHarness h;
    const struct {
        QString kind;
        QString shows;
    } fresh[] = {
        {u"stripe.disputes"_s, u"3 days"_s}, {u"stripe.failed-payments"_s, u"24 hours"_s}, {u"stripe.payouts"_s, u"7 days"_s}};
    for (const auto &row : fresh) {
        MonitorEditorModel model(h.services());
        ASSERT_TRUE(model.openNew(row.kind));
        ServiceFormPage p(model);
        EXPECT_EQ(p.menuShows(u"lookbackMenu"_s), row.shows) << row.kind.toStdString();
        // The default is shown by the menu but not written, so the query stays empty until
        // something is picked.
        EXPECT_EQ(model.queryText(), QString());
    }
    // 36 hours: shown, listed between 24 hours and 2 days, gone once 2 days is picked.
    MonitorEditorModel disputes(h.services());
    ASSERT_TRUE(disputes.openNew(u"stripe.disputes"_s, QString(), u"lookback:36h"_s));
    {
        ServiceFormPage p(disputes);
        EXPECT_EQ(p.menuShows(u"lookbackMenu"_s), u"36 hours"_s);
        EXPECT_EQ(p.menuLabels(u"lookbackMenu"_s).mid(3, 3), (QStringList{u"24 hours"_s, u"36 hours"_s, u"2 days"_s}));
        // The menu sends hours. 48 is written as 2d, while 24 below stays 24h.
        p.pick(u"lookbackMenu"_s, 48);
        EXPECT_EQ(disputes.queryText(), u"lookback:2d"_s);
        // The extra entry belongs to the current value, so it leaves the menu once another span is
        // picked.
        EXPECT_FALSE(p.menuLabels(u"lookbackMenu"_s).contains(u"36 hours"_s));
        p.pick(u"lookbackMenu"_s, 24);
        EXPECT_EQ(disputes.queryText(), u"lookback:24h"_s);
    }
    // Subscriptions: New turned off leaves Canceled on and unswitchable.
    MonitorEditorModel subscriptions(h.services());
    ASSERT_TRUE(subscriptions.openNew(u"stripe.subscriptions"_s));
    ServiceFormPage p(subscriptions);
    EXPECT_EQ(p.menuShows(u"lookbackMenu"_s), u"24 hours"_s);
    ASSERT_NE(p.chip(u"changes"_s, u"new"_s), nullptr);
    EXPECT_EQ(p.chip(u"changes"_s, u"new"_s)->property("text").toString(), u"New"_s);
    p.click(p.chip(u"changes"_s, u"new"_s));
    // The lookback was not touched and still has its default, so just the change is written.
    // Picking 168 hours below adds lookback:7d.
    EXPECT_EQ(subscriptions.queryText(), u"change:canceled"_s);
    // One kind of change has to stay on, so the last chosen chip is disabled.
    EXPECT_FALSE(p.chip(u"changes"_s, u"canceled"_s)->isEnabled());
    p.pick(u"lookbackMenu"_s, 168);
    EXPECT_EQ(subscriptions.queryText(), u"change:canceled lookback:7d"_s);
}

TEST(ServiceFieldFormsPage, StripeBalanceTypedStaysAFormWhileTheCurrencyIsHalfTyped)
{
    EditorHarness h;
    MonitorEditorModel model(h.services());
    ASSERT_TRUE(model.openNew(u"stripe.balance"_s));
    ServiceFormPage p(model);
    p.type(p.find(u"belowField"_s), u"99.50"_s);
    EXPECT_EQ(model.queryText(), u"below:99.50"_s);
    p.type(p.find(u"currencyField"_s), u"U"_s);
    // The query takes the currency in lower case, while the field goes on showing the capital that
    // was typed.
    EXPECT_EQ(model.queryText(), u"below:99.50 currency:u"_s);
    EXPECT_FALSE(model.queryBody()->asText());
    // The query cannot be read back at this point, so this checks that the field is still on the
    // page and has not been replaced by a text editor.
    ASSERT_NE(p.find(u"currencyField"_s), nullptr);
    EXPECT_EQ(p.find(u"currencyField"_s)->property("text").toString(), u"U"_s);
    // Typed behind the "U" already there, which completes the code and makes the query readable
    // again.
    p.type(p.find(u"currencyField"_s), u"SD"_s);
    EXPECT_EQ(model.queryText(), u"below:99.50 currency:usd"_s);
    EXPECT_EQ(p.find(u"currencyField"_s)->property("text").toString(), u"USD"_s);
    // The page's own display of the query has to agree with the model.
    EXPECT_EQ(p.find(u"formQuery"_s)->property("text").toString(), u"below:99.50 currency:usd"_s);
}

TEST(ServiceFieldFormsPage, SupabaseChipsKeepOneAndWriteTheListsOrder)
{
    EditorHarness h;
    MonitorEditorModel health(h.services());
    ASSERT_TRUE(health.openNew(u"supabase.health"_s));
    {
        ServiceFormPage p(health);
        // Five services are on for a new monitor and pooler is off.
        for (const QString &service : {u"db"_s, u"auth"_s, u"rest"_s, u"realtime"_s, u"storage"_s})
            EXPECT_TRUE(p.chip(u"services"_s, service)->property("checked").toBool()) << service.toStdString();
        EXPECT_FALSE(p.chip(u"services"_s, u"pooler"_s)->property("checked").toBool());
        EXPECT_EQ(p.chip(u"services"_s, u"db"_s)->property("text").toString(), u"Db"_s);
        p.click(p.chip(u"services"_s, u"pooler"_s));
        // Turning on the sixth writes the whole list out, in the order of the chips.
        EXPECT_EQ(health.queryText(), u"services:db,auth,rest,realtime,storage,pooler"_s);
    }
    MonitorEditorModel advisors(h.services());
    ASSERT_TRUE(advisors.openNew(u"supabase.advisors"_s));
    ServiceFormPage p(advisors);
    // Security is the one type chosen at first, so its chip cannot be turned off.
    EXPECT_FALSE(p.chip(u"types"_s, u"security"_s)->isEnabled());
    EXPECT_FALSE(p.chip(u"types"_s, u"performance"_s)->property("checked").toBool());
    EXPECT_TRUE(p.chip(u"levels"_s, u"warn"_s)->property("checked").toBool());
    EXPECT_FALSE(p.chip(u"levels"_s, u"info"_s)->property("checked").toBool());
    p.click(p.chip(u"levels"_s, u"info"_s));
    // The types were not touched, yet they are written along with the levels.
    EXPECT_EQ(advisors.queryText(), u"type:security level:error,warn,info"_s);
    p.click(p.chip(u"types"_s, u"performance"_s));
    EXPECT_EQ(advisors.queryText(), u"type:security,performance level:error,warn,info"_s);
}

TEST(ServiceFieldFormsPage, DbtCloudJobsLoadFromTheAccountAndTypedNamesBecomeIDs)
{
    EditorHarness h;
    DbtCloudFieldFixture fixture(false);
    // Done before the model is made, so that the jobs list is asked of the loopback account.
    serviceFormPrepend(h, fixture.provider);
    ChoiceSource::forgetAnswers();
    MonitorEditorModel model(h.services());
    ASSERT_TRUE(model.openNew(u"dbtcloud.runs"_s, u"main"_s));
    ServiceFormPage p(model);
    // Error is the one status chosen at first, so its chip is locked on.
    EXPECT_FALSE(p.chip(u"statuses"_s, u"error"_s)->isEnabled());
    EXPECT_EQ(p.menuShows(u"lookbackMenu"_s), u"24h"_s);
    QQuickItem *jobs = p.find(u"jobs"_s);
    ASSERT_NE(jobs, nullptr);
    auto *picker = qvariant_cast<QObject *>(jobs->property("picker"));
    ASSERT_NE(picker, nullptr);
    // The list comes over HTTP, so the test waits up to five seconds for it. Typing a name before
    // that would find no job to match.
    ASSERT_TRUE(editorWaitFor([&] { return picker->property("loaded").toBool(); }, 5000));
    EXPECT_EQ(picker->property("problem").toString(), QString());
    // A loaded job's name, in any case, is kept as its ID; a pasted ID as typed.
    p.type(qvariant_cast<QQuickItem *>(jobs->property("field")), u"nightly"_s, true);
    // "nightly" matches the loaded "Nightly" and is written as its ID, 11.
    EXPECT_EQ(model.queryText(), u"job:11 lookback:24h"_s);
    // The account lists 11 and 12 only, so 77 matches nothing and is kept as typed.
    p.type(qvariant_cast<QQuickItem *>(jobs->property("field")), u"77"_s, true);
    EXPECT_EQ(model.queryText(), u"job:11 job:77 lookback:24h"_s);
    p.click(p.chip(u"statuses"_s, u"cancelled"_s));
    // Until now the default status stayed unwritten; with cancelled added both are named.
    EXPECT_EQ(model.queryText(), u"job:11 job:77 status:error,cancelled lookback:24h"_s);
    p.pick(u"lookbackMenu"_s, u"7d"_s);
    EXPECT_EQ(model.queryText(), u"job:11 job:77 status:error,cancelled lookback:7d"_s);
    // What is typed is searched once typing pauses, encoded in the request.
    auto *searching = qvariant_cast<ChoicePickerModel *>(jobs->property("picker"));
    ASSERT_NE(searching, nullptr);
    auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 17), QTime(12, 0), QTimeZone::utc()));
    // Set before typing, so that the pause is measured on a clock the test moves by hand and no
    // real time has to pass.
    searching->setClock(clock);
    // No Return here: the text stays a search and does not become a job.
    p.type(qvariant_cast<QQuickItem *>(jobs->property("field")), u"../x"_s);
    EXPECT_EQ(searching->search(), u"../x"_s);
    // Moves the clock by exactly the pause, and tick() then lets the picker notice that it is
    // over.
    clock->advanceMSecs(ChoicePickerModel::searchPauseMs);
    searching->tick();
    bool searched = false;
    // Waits for the request to arrive and for the picker to finish with the answer, so that no
    // load is still under way in the checks below.
    ASSERT_TRUE(editorWaitFor([&] {
        for (const auto &request : fixture.dbt.requestsTo(u"ab123.us1.dbt.com"_s))
            if (request.path.find("name__icontains=") != std::string::npos)
                searched = true;
        return searched && !searching->loading();
    }, 5000));
    for (const auto &request : fixture.dbt.requestsTo(u"ab123.us1.dbt.com"_s)) {
        if (request.path.find("name__icontains=") != std::string::npos) {
            // The slash has to travel as %2F, so that the typed text stays one parameter value.
            // Dots need no encoding.
            EXPECT_NE(request.path.find("name__icontains=..%2Fx"), std::string::npos) << request.path;
        }
    }
    // Searching leaves the query alone.
    EXPECT_EQ(model.queryText(), u"job:11 job:77 status:error,cancelled lookback:7d"_s);
}

TEST(ServiceFieldFormsPage, DbtCloudJobsThatCannotLoadSayWhyAndTheRestStays)
{
    EditorHarness h;
    DbtCloudFieldFixture fixture(true);
    serviceFormPrepend(h, fixture.provider);
    // The list must be asked for afresh: jobs remembered from an earlier test would hide the
    // refusal this test is about.
    ChoiceSource::forgetAnswers();
    MonitorEditorModel model(h.services());
    ASSERT_TRUE(model.openNew(u"dbtcloud.long-runs"_s, u"main"_s, u"over:100m"_s));
    ServiceFormPage p(model);
    QQuickItem *jobs = p.find(u"jobs"_s);
    ASSERT_NE(jobs, nullptr);
    auto *picker = qvariant_cast<QObject *>(jobs->property("picker"));
    // Waits for both, a problem text and the end of loading, so that the text read next is the
    // final one.
    ASSERT_TRUE(editorWaitFor([&] {
        return !picker->property("problem").toString().isEmpty() && !picker->property("loading").toBool();
    }, 5000));
    const QString problem = picker->property("problem").toString();
    // Start and end are checked, and the reason between them is left open.
    EXPECT_TRUE(problem.startsWith(u"Couldn't load the list: "_s)) << problem.toStdString();
    EXPECT_TRUE(problem.endsWith(u" Type the values instead."_s)) << problem.toStdString();
    // The picker holding the text is not enough; the line has to be visible inside the jobs field
    // with the same words.
    QQuickItem *line = EditorPageWindow::findShown(jobs, u"choiceProblem"_s);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->property("text").toString(), problem);
    // The threshold menu offers the query's 100 minutes in its place.
    EXPECT_EQ(p.menuShows(u"thresholdMenu"_s), u"100 min"_s);
    EXPECT_EQ(p.menuLabels(u"thresholdMenu"_s).mid(4, 3), (QStringList{u"90 min"_s, u"100 min"_s, u"2 h"_s}));
    // With no list to match against, a typed ID is still accepted.
    p.type(qvariant_cast<QQuickItem *>(jobs->property("field")), u"42"_s, true);
    // The menu sends minutes, and 120 is written as 2h. The query puts the job before the
    // threshold, in the form's order.
    p.pick(u"thresholdMenu"_s, 120);
    EXPECT_EQ(model.queryText(), u"job:42 over:2h"_s);
}

TEST(ServiceFieldFormsPage, DatadogAndNewRelicChipsAndTags)
{
    EditorHarness h;
    MonitorEditorModel monitors(h.services());
    ASSERT_TRUE(monitors.openNew(u"datadog.monitors"_s, QString(), u"state:alert"_s));
    {
        ServiceFormPage p(monitors);
        // Alert is the single chosen state and cannot be turned off.
        EXPECT_FALSE(p.chip(u"states"_s, u"alert"_s)->isEnabled());
        EXPECT_EQ(p.chip(u"states"_s, u"nodata"_s)->property("text").toString(), u"No data"_s);
        QQuickItem *tags = p.find(u"tags"_s);
        p.type(tags, u"env:prod"_s, true);
        // The tag has a colon of its own; it is kept whole behind the "tag:" word.
        EXPECT_EQ(monitors.queryText(), u"state:alert tag:env:prod"_s);
        // Adding the same tag again changes nothing, so a tag is written once.
        p.type(tags, u"env:prod"_s, true);
        EXPECT_EQ(monitors.queryText(), u"state:alert tag:env:prod"_s);
        p.click(p.chip(u"states"_s, u"nodata"_s));
        EXPECT_EQ(monitors.queryText(), u"state:alert,nodata tag:env:prod"_s);
    }
    MonitorEditorModel incidents(h.services());
    ASSERT_TRUE(incidents.openNew(u"datadog.incidents"_s));
    {
        ServiceFormPage p(incidents);
        EXPECT_EQ(p.chip(u"severities"_s, u"sev-1"_s)->property("text").toString(), u"SEV-1"_s);
        p.click(p.chip(u"severities"_s, u"sev-2"_s));
        EXPECT_EQ(incidents.queryText(), u"severity:sev-2 state:active,stable"_s);
        // Severities may all be off, unlike the states: a second click removes the word from the
        // query.
        p.click(p.chip(u"severities"_s, u"sev-2"_s));
        EXPECT_EQ(incidents.queryText(), u"state:active,stable"_s);
    }
    MonitorEditorModel issues(h.services());
    ASSERT_TRUE(issues.openNew(u"newrelic.issues"_s));
    ServiceFormPage p(issues);
    // Showing the page has already written the default state.
    EXPECT_EQ(issues.queryText(), u"state:activated"_s);
    EXPECT_FALSE(p.chip(u"states"_s, u"activated"_s)->isEnabled());
    // Low is clicked first, but the query lists critical before it, in the order of the chips.
    p.click(p.chip(u"priorities"_s, u"low"_s));
    p.click(p.chip(u"priorities"_s, u"critical"_s));
    EXPECT_EQ(issues.queryText(), u"priority:critical,low state:activated"_s);
    p.click(p.chip(u"states"_s, u"created"_s));
    // With a second state chosen the first is no longer the last one standing, so its chip can be
    // switched again.
    EXPECT_TRUE(p.chip(u"states"_s, u"activated"_s)->isEnabled());
    EXPECT_EQ(issues.queryText(), u"priority:critical,low state:activated,created"_s);
}

TEST(ServiceFieldFormsPage, LangfuseFieldsAndTheirNarrowingLists)
{
    EditorHarness h;
    MonitorEditorModel cost(h.services());
    ASSERT_TRUE(cost.openNew(u"langfuse.cost"_s));
    {
        ServiceFormPage p(cost);
        // Showing a new cost monitor writes its default window.
        EXPECT_EQ(cost.queryText(), u"window:24h"_s);
        EXPECT_EQ(p.menuShows(u"windowMenu"_s), u"Last 24h"_s);
        EXPECT_EQ(p.menuShows(u"perMenu"_s), u"The whole project"_s);
        EXPECT_NE(p.find(u"models"_s), nullptr);
        // Each kind shows just the narrowing lists that suit it: cost has models but no names,
        // latency below has names, and scores has environments but neither models nor traces.
        EXPECT_EQ(p.find(u"names"_s), nullptr);
        // A "-" typed on the way to a number stays in the field.
        p.type(p.find(u"thresholdField"_s), u"-"_s);
        // A lone "-" is no number yet, so no threshold reaches the query while the field keeps the
        // sign. The "5" typed next completes it to -5.
        EXPECT_EQ(cost.queryText(), u"window:24h"_s);
        EXPECT_EQ(p.find(u"thresholdField"_s)->property("text").toString(), u"-"_s);
        p.type(p.find(u"thresholdField"_s), u"5"_s);
        EXPECT_EQ(cost.queryText(), u"window:24h above:-5"_s);
        p.pick(u"perMenu"_s, u"model"_s);
        // Return turns the text into a token, and the environment is added behind the words
        // already there.
        p.type(p.find(u"environments"_s), u"production"_s, true);
        EXPECT_EQ(cost.queryText(), u"window:24h above:-5 per:model environment:production"_s);
    }
    MonitorEditorModel latency(h.services());
    ASSERT_TRUE(latency.openNew(u"langfuse.latency"_s));
    {
        ServiceFormPage p(latency);
        EXPECT_EQ(p.menuShows(u"windowMenu"_s), u"Last 1h"_s);
        EXPECT_EQ(p.menuShows(u"typeMenu"_s), u"Generations"_s);
        EXPECT_NE(p.find(u"names"_s), nullptr);
        p.pick(u"typeMenu"_s, u"any"_s);
        // Generations is the default type and was not written; any differs from it and is.
        EXPECT_EQ(latency.queryText(), u"window:1h type:any"_s);
    }
    MonitorEditorModel scores(h.services());
    ASSERT_TRUE(scores.openNew(u"langfuse.scores"_s));
    {
        ServiceFormPage p(scores);
        EXPECT_EQ(p.find(u"models"_s), nullptr);
        EXPECT_EQ(p.find(u"traces"_s), nullptr);
        EXPECT_NE(p.find(u"environments"_s), nullptr);
        EXPECT_EQ(p.chip(u"sources"_s, u"api"_s)->property("text").toString(), u"API"_s);
        p.type(p.find(u"scoreField"_s), u"helpfulness"_s);
        p.click(p.chip(u"sources"_s, u"eval"_s));
        // The query puts the lookback between the score and the source, whichever the user touched
        // last.
        EXPECT_EQ(scores.queryText(), u"score:helpfulness lookback:24h source:eval"_s);
        // Every source chip may go off: every source.
        p.click(p.chip(u"sources"_s, u"eval"_s));
        EXPECT_EQ(scores.queryText(), u"score:helpfulness lookback:24h"_s);
    }
    MonitorEditorModel feedback(h.services());
    ASSERT_TRUE(feedback.openNew(u"langfuse.feedback"_s));
    ServiceFormPage p(feedback);
    // Feedback starts with a score name filled in, where the scores form has to be given one.
    EXPECT_EQ(p.find(u"scoreField"_s)->property("text").toString(), u"user-feedback"_s);
    EXPECT_EQ(p.menuShows(u"lookbackMenu"_s), u"24h"_s);
    // Zero is a real value to look for and must not be dropped as if the field were empty.
    p.type(p.find(u"values"_s), u"0"_s, true);
    EXPECT_EQ(feedback.queryText(), u"score:user-feedback value:0 lookback:24h"_s);
}
