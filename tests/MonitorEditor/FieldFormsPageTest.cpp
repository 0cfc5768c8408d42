// The services' field forms on the editor page, offscreen: controls set as a
// user would (a menu's pick, keys typed into a field, a click on a switch)
// and the exact query text read back; the lists the pickers load from the
// services' loopback fixtures, and a refused list's failure text.

#include "EditorHarness.h"
#include "EditorPageWindow.h"
#include "HostedServiceFixture.h"

#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "Services/PagerDuty/PagerDutyProvider.h"
#include "Services/StatusPage/StatusPageProvider.h"
#include "Support/Clock.h"
#include "Settings/Editor/FieldFormLists.h"
#include "Settings/Editor/QueryBodies.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QDeadlineTimer>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The editor page with what these forms need on top.
struct FieldPage : EditorPageWindow::Page {
    using Page::Page;
    // A menu's pick, as its pop-up sends it.
    void pick(const QString &menu, const QString &value)
    {
        // Invokes the menu's "picked" by name with the value wrapped in a QVariant, the type a QML
        // var parameter has. The pop-up is never opened, so this covers what follows a pick.
        QQuickItem *item = find(menu);
        // A fatal check in a helper ends only the helper; the test that called it goes on with its
        // next line.
        ASSERT_NE(item, nullptr) << menu.toStdString();
        QMetaObject::invokeMethod(item, "picked", Q_ARG(QVariant, QVariant(value)));
        EditorPageWindow::settle();
    }
    // Keys typed into a text field (its TextInput), which then has the keyboard.
    void type(const QString &field, const QString &text)
    {
        QQuickItem *item = find(field);
        ASSERT_NE(item, nullptr) << field.toStdString();
        auto *input = qvariant_cast<QQuickItem *>(item->property("input"));
        ASSERT_NE(input, nullptr);
        input->forceActiveFocus();
        EditorPageWindow::settle(30);
        // Characters are sent one at a time as Latin-1, so the text should stay within plain keys;
        // anything outside Latin-1 would turn into a question mark.
        for (const char key : text.toLatin1())
            QTest::keyClick(&window, key);
        EditorPageWindow::settle();
    }
    void click(QQuickItem *item)
    {
        ASSERT_NE(item, nullptr);
        // The click goes to the item's centre in window coordinates: an unscaled item of 40 by 20
        // whose corner is at (100, 50) is clicked at (120, 60).
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
        EditorPageWindow::settle();
    }
};

// A status-pages provider over the loopback fixture, first in the harness's
// registry so the editor's pickers ask it.
struct StatusPageFieldFixture {
    StatusPageFieldFixture() : page(QStringList{u"www.githubstatus.com"_s})
    {
        // Read once and captured by value below, because the route's handler runs long after this
        // constructor's locals are gone.
        const std::string summary = TestSupport::readFixture(u"statuspage/summary.json"_s).toStdString();
        page.routes().Get("/api/v2/summary.json", [summary](const httplib::Request &, httplib::Response &res) {
            res.set_content(summary, "application/json");
        });
        page.start();
        provider = std::make_shared<StatusPageProvider>(store, page.fetcher());
        // Stores a connector named "status", the name a test passes when it opens a monitor on
        // this provider.
        provider->add({{u"name"_s, u"status"_s}});
    }
    // The order of these members matters: the store's path comes from the temporary folder, so the
    // folder has to be declared before it.
    WebTest::HostedServiceFixture page;
    QTemporaryDir home;
    LocalConnectorStore store{home.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>()};
    std::shared_ptr<StatusPageProvider> provider;
};

QStringList &fieldPageWarnings()
{
    static QStringList warnings;
    return warnings;
}

void fieldPageMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Warnings and worse that mention "qml" are collected for the test; other messages are
    // swallowed while this handler is installed.
    if (type != QtDebugMsg && type != QtInfoMsg && message.contains(u"qml"_s, Qt::CaseInsensitive))
        fieldPageWarnings().append(message);
}

// A PagerDuty account on loopback that refuses its token for every list
// but lets the services list be searched.
struct PagerDutyFieldFixture {
    PagerDutyFieldFixture() : service(u"api.pagerduty.com"_s)
    {
        // Captured by copy in the services route, so that a request without a search gets the same
        // 401 as the other lists.
        const auto refused = [](const httplib::Request &, httplib::Response &res) {
            res.status = 401;
            res.set_content(R"({"error":{"message":"Unauthorized"}})", "application/vnd.pagerduty+json;version=2");
        };
        service.routes().Get("/abilities", refused);
        service.routes().Get("/teams", refused);
        service.routes().Get("/services", [refused](const httplib::Request &req, httplib::Response &res) {
            // The presence of the "query" parameter decides: a plain listing is refused, and a
            // search finds one service, Checkout, whatever was searched for.
            if (!req.has_param("query"))
                return refused(req, res);
            res.set_content(R"({"services":[{"id":"PX1","name":"Checkout"}]})", "application/vnd.pagerduty+json;version=2");
        });
        service.start();
        // The connector keeps the public host name; the fixture's fetcher carries the requests,
        // and the test later looks them up under that same host.
        store.add(StoredConnector{u"pagerduty"_s, u"pd"_s, {{u"api"_s, u"https://api.pagerduty.com"_s}}, true, std::nullopt},
                  u"u+PDTESTTOKEN123"_s);
        provider = std::make_shared<PagerDutyProvider>(store, service.fetcher(), std::make_shared<PagerDutyMemory>(),
                                                       [] { return QDateTime(QDate(2026, 12, 17), QTime(12, 0), QTimeZone::utc()); },
                                                       QTimeZone::utc());
    }
    WebTest::HostedServiceFixture service;
    QTemporaryDir home;
    LocalConnectorStore store{home.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>()};
    std::shared_ptr<PagerDutyProvider> provider;
};

// Call this before h.services(), which copies the registry: a model made from earlier services
// would not know the provider. The existing providers keep their order behind the new one.
void fieldPagePrepend(EditorHarness &h, ConnectorRegistry::ProviderPointer provider)
{
    QList<ConnectorRegistry::ProviderPointer> providers{std::move(provider)};
    providers += h.registry.providers();
    h.registry = ConnectorRegistry(providers);
}

} // namespace

TEST(FieldFormsPage, EveryRegisteredFormLoadsWithoutAWarning)
{
    EditorHarness h;
    int shown = 0;
    for (const QString &kind : QueryBodies::kinds()) {
        // These two families are left out here; the table in the other page test opens kinds of
        // both.
        if (kind.startsWith(u"localdev."_s) || kind.startsWith(u"github."_s))
            continue;
        MonitorEditorModel model(h.services());
        if (!model.openNew(kind))
            continue; // its service is not in this build yet
        SCOPED_TRACE(kind.toStdString());
        fieldPageWarnings().clear();
        // Installed after the model has opened its monitor, so the warnings collected are those of
        // the page.
        const QtMessageHandler previous = qInstallMessageHandler(fieldPageMessages);
        {
            FieldPage p(model);
            QQuickItem *fields = p.find(u"fields"_s);
            ASSERT_NE(fields, nullptr);
            EXPECT_NE(qvariant_cast<QObject *>(fields->property("item")), nullptr);
        }
        qInstallMessageHandler(previous);
        EXPECT_TRUE(fieldPageWarnings().isEmpty()) << fieldPageWarnings().join(u'\n').toStdString();
        ++shown;
    }
    // Kinds that cannot be opened are skipped without failing, so this lower limit keeps the test
    // from passing with hardly any form loaded.
    EXPECT_GE(shown, 10);
}

// Follows one query text through a series of controls, comparing it whole after each change so
// that a part lost or moved by a later control shows up.
TEST(FieldFormsPage, StatusPageIncidentsControlsWriteTheQuery)
{
    EditorHarness h;
    MonitorEditorModel model(h.services());
    ASSERT_TRUE(model.openNew(u"statuspage.incidents"_s));
    FieldPage p(model);
    ASSERT_NE(p.find(u"pageMenu"_s), nullptr);
    EXPECT_EQ(p.find(u"pageAddress"_s), nullptr);
    // Another page: the address row opens, the text is still empty.
    p.pick(u"pageMenu"_s, FieldFormRules::otherStatusPage());
    EXPECT_EQ(model.queryText(), QString());
    // The menu must show the choice although the query has no text for it yet, so the choice
    // cannot be derived from the query alone.
    EXPECT_EQ(p.find(u"pageMenu"_s)->property("selection").toString(), FieldFormRules::otherStatusPage());
    p.type(u"pageAddress"_s, u"https://status.example.com"_s);
    EXPECT_EQ(model.queryText(), u"page:https://status.example.com"_s);
    p.pick(u"impactMenu"_s, u"major"_s);
    EXPECT_EQ(model.queryText(), u"page:https://status.example.com impact:major"_s);
    QQuickItem *updates = p.find(u"updatesSwitch"_s);
    ASSERT_NE(updates, nullptr);
    // The click is aimed at the inner toggle, not at the centre of the whole switch row.
    p.click(qvariant_cast<QQuickItem *>(updates->property("toggle")));
    EXPECT_EQ(model.queryText(), u"page:https://status.example.com impact:major -updates"_s);
    // A catalogue page picked from the menu closes the address row.
    p.pick(u"pageMenu"_s, u"github"_s);
    // Replacing the page leaves the rest alone: "impact:major" and "-updates" stay, in the same
    // order.
    EXPECT_EQ(model.queryText(), u"page:github impact:major -updates"_s);
    EXPECT_EQ(p.find(u"pageAddress"_s), nullptr);
}

TEST(FieldFormsPage, StatusPageComponentsLoadFromThePage)
{
    EditorHarness h;
    StatusPageFieldFixture fixture;
    fieldPagePrepend(h, fixture.provider);
    // Drops list answers kept from earlier tests in the same process, so that this list has to
    // come from the fixture.
    ChoiceSource::forgetAnswers();
    MonitorEditorModel model(h.services());
    ASSERT_TRUE(model.openNew(u"statuspage.components"_s, u"status"_s, u"page:github"_s));
    FieldPage p(model);
    QQuickItem *components = p.find(u"components"_s);
    ASSERT_NE(components, nullptr);
    auto *picker = qvariant_cast<QObject *>(components->property("picker"));
    ASSERT_NE(picker, nullptr);
    // The list arrives over loopback, so the wait is longer than the default two seconds.
    ASSERT_TRUE(editorWaitFor([&] { return picker->property("loaded").toBool(); }, 5000));
    // Checked apart from the loaded flag, so that a failure text beside a finished load would be
    // noticed.
    EXPECT_EQ(picker->property("problem").toString(), QString());
    const QVariantList choices = picker->property("choices").toList();
    ASSERT_EQ(choices.size(), 5);
    EXPECT_EQ(choices.first().toMap().value(u"title"_s), u"Git Operations"_s);
}

TEST(FieldFormsPage, PagerDutyListsSayWhyTheyFailAndSendTypedSearchesEncoded)
{
    EditorHarness h;
    PagerDutyFieldFixture fixture;
    fieldPagePrepend(h, fixture.provider);
    ChoiceSource::forgetAnswers();
    MonitorEditorModel model(h.services());
    // "pd" is the connector the fixture stored; the query already names a service, which the last
    // check expects to find unchanged.
    ASSERT_TRUE(model.openNew(u"pagerduty.incidents"_s, u"pd"_s, u"service:P1"_s));
    FieldPage p(model);
    QQuickItem *services = p.find(u"services"_s);
    ASSERT_NE(services, nullptr);
    auto *picker = qvariant_cast<ChoicePickerModel *>(services->property("picker"));
    ASSERT_NE(picker, nullptr);
    // Waits for both conditions, so the text is read after the refused request has finished. The
    // list is asked for without a search here, which the fixture answers with 401.
    ASSERT_TRUE(editorWaitFor([&] { return !picker->problem().isEmpty() && !picker->loading(); }, 5000));
    // The start and end of the sentence are fixed and the reason between them is left open, so its
    // wording may change without breaking the test.
    EXPECT_TRUE(picker->problem().startsWith(u"Couldn't load the list: "_s)) << picker->problem().toStdString();
    EXPECT_TRUE(picker->problem().endsWith(u" Type the values instead."_s)) << picker->problem().toStdString();
    QQuickItem *problem = EditorPageWindow::findShown(services, u"choiceProblem"_s);
    ASSERT_NE(problem, nullptr);
    EXPECT_EQ(problem->property("text").toString(), picker->problem());
    // The abilities did not load: every control stays offered.
    EXPECT_NE(p.find(u"urgencyMenu"_s), nullptr);
    EXPECT_NE(p.find(u"myTeams"_s), nullptr);
    // What is typed is searched once typing pauses, encoded in the request.
    auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 17), QTime(12, 0), QTimeZone::utc()));
    // Set before typing, so the pause is measured on a clock that moves only when the test
    // advances it.
    picker->setClock(clock);
    QQuickItem *tokens = EditorPageWindow::findShown(services, u"tokens"_s);
    ASSERT_NE(tokens, nullptr);
    auto *input = qvariant_cast<QQuickItem *>(tokens->property("input"));
    ASSERT_NE(input, nullptr);
    input->forceActiveFocus();
    // Going over a QByteArray leaves out the terminating zero that a loop over the bare literal
    // would send as a key.
    for (const char key : QByteArray("../x"))
        QTest::keyClick(&p.window, key);
    EditorPageWindow::settle(30);
    // The typed text is in the picker already, before the pause that starts the request.
    EXPECT_EQ(picker->search(), u"../x"_s);
    // Moves the clock by exactly the pause, then ticks by hand, so the search starts without
    // waiting in real time.
    clock->advanceMSecs(ChoicePickerModel::searchPauseMs);
    picker->tick();
    ASSERT_TRUE(editorWaitFor([&] { return picker->loaded() && !picker->loading() && !picker->choices().isEmpty(); }, 5000));
    EXPECT_EQ(picker->choices().first().title, u"Checkout"_s);
    bool searched = false;
    for (const auto &request : fixture.service.requestsTo(u"api.pagerduty.com"_s))
        if (request.path.find("query=") != std::string::npos) {
            // The dots may stand as they are in a URL, but the slash must be escaped: "../x"
            // becomes "..%2Fx" and cannot act as a path.
            EXPECT_NE(request.path.find("query=..%2Fx"), std::string::npos) << request.path;
            searched = true;
        }
    // Without this, the loop above would pass if no search had been sent at all.
    EXPECT_TRUE(searched);
    // Text typed for a search is not a chosen value, so the query keeps the service it was opened
    // with.
    EXPECT_EQ(model.queryText(), u"service:P1"_s);
}
