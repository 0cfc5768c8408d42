// The Connectors pane in the settings window on a real X display, driven with
// xdotool as a user would: a PostgreSQL connector added through the form
// against the loopback server, edited keeping its password and deleted; a
// GitHub connector added against GitHub's host name served from loopback,
// and a repository picked from the list its token reads. Secrets go to the
// private keyring of scripts/test.
#include "Connectors/AppIdentity.h"
#include "Connectors/Secrets.h"
#include "HostedServiceFixture.h"
#include "Settings/Connectors/ChoicePickerModel.h"
#include "Settings/Connectors/ConnectorFormModel.h"
#include "Settings/Connectors/ConnectorsPaneModel.h"
#include "Settings/Window/SettingsWindowController.h"
#include "Settings/Window/WatchCenterSettingsSources.h"
#include "TestSupport/TestSupport.h"
#include "WatchCenter/WatchCenter.h"
#include "platform/Secrets/SecretServiceStore.h"

#include <QtCore/QDir>
#include <QtGui/QColor>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#define CONNECTORS_WINDOW_WAIT_UNTIL(expr)                                                                         \
    do {                                                                                                           \
        for (int waited = 0; !(expr) && waited < 15000; waited += 20)                                              \
            QTest::qWait(20);                                                                                      \
        ASSERT_TRUE(expr) << #expr;                                                                                \
    } while (0)

using namespace Qt::StringLiterals;

namespace {

QQuickItem *connectorsFind(QQuickItem *from, const QString &name)
{
    if (!from)
        return nullptr;
    if (from->objectName() == name && from->isVisible())
        return from;
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *found = connectorsFind(child, name))
            return found;
    return nullptr;
}

QQuickItem *connectorsFindText(QQuickItem *from, const QString &text)
{
    if (!from)
        return nullptr;
    if (from->isVisible() && from->inherits("QQuickText") && from->property("text").toString() == text)
        return from;
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *found = connectorsFindText(child, text))
            return found;
    return nullptr;
}

class ConnectorsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString display;
        QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_DISPLAY", display);
        if (qEnvironmentVariable("QUENLARK_TEST_SECRET_SERVICE") != u"1") {
            if (TestSupport::serversRequired())
                FAIL() << "scripts/test did not provide its private keyring";
            GTEST_SKIP() << "needs the private keyring that scripts/test starts";
        }
        github.routes().Get("/user", [this](const httplib::Request &req, httplib::Response &res) {
            if (req.get_header_value("Authorization") != "Bearer " + githubToken.toStdString()) {
                res.status = 401;
                res.set_content("{\"message\":\"Bad credentials\"}", "application/json");
                return;
            }
            res.set_content(TestSupport::readFixture(QStringLiteral("github/user.json")).toStdString(), "application/json");
        });
        github.routes().Get("/user/repos", [this](const httplib::Request &req, httplib::Response &res) {
            if (req.get_header_value("Authorization") != "Bearer " + githubToken.toStdString()) {
                res.status = 401;
                return;
            }
            res.set_content("[{\"full_name\":\"acme/api\",\"private\":false},{\"full_name\":\"acme/web\",\"private\":true}]",
                            "application/json");
        });
        github.start();

        paths.watches = home.filePath(QStringLiteral("watches"));
        paths.stateFile = home.filePath(QStringLiteral("state/state.json"));
        QDir().mkpath(paths.watches);
        QDir().mkpath(home.filePath(QStringLiteral("state")));
        secrets = SecretServiceStore::forIdentity(AppIdentity::current());
        WatchCenter::Services services;
        services.paths = paths;
        services.defaults = std::make_shared<QSettings>(home.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        services.timeZone = QTimeZone::utc();
        services.secrets = secrets;
        services.http = github.fetcher();
        services.timers = false;
        center = std::make_unique<WatchCenter>(std::move(services));
        center->start(false, std::nullopt);

        defaults = std::make_shared<QSettings>(home.filePath(QStringLiteral("window.ini")), QSettings::IniFormat);
        engine.addImportPath(QStringLiteral(QUENLARK_QML_DIR));
        sources = std::make_unique<WatchCenterSettingsSources>(*center, [this] { return center->makeRegistry(); });
        pane = std::make_unique<ConnectorsPaneModel>(*center, &navigation, ConnectorsPaneModel::Options{});
        controller = std::make_unique<SettingsWindowController>(&engine, &navigation, sources.get(), defaults);
        controller->addPane(QStringLiteral("connectors"),
                            QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/ConnectorsPane.qml")), pane.get());
        navigation.setSection(SettingsSection::connectors);
        controller->show(true);
        window = controller->window();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        CONNECTORS_WINDOW_WAIT_UNTIL(window->isActive());
    }

    void TearDown() override
    {
        for (const QString &account : accounts)
            if (secrets)
                secrets->removeSecret(account);
        controller.reset();
        if (center)
            CONNECTORS_WINDOW_WAIT_UNTIL(center->writesIdle());
    }

    QQuickItem *item(const QString &name) const
    {
        if (QQuickItem *found = connectorsFind(window->contentItem(), name))
            return found;
        return connectorsFind(window->contentItem()->parentItem(), name);
    }

    // Scrolls with the mouse wheel, as a user would, until the item stands
    // in the window above the form's footer.
    void reveal(QQuickItem *target)
    {
        if (target->window() != window)
            return;
        const QPoint middle = window->mapToGlobal(QPoint(window->width() / 2 + 100, window->height() / 2));
        for (int turn = 0; turn < 40; ++turn) {
            const QPointF top = target->mapToScene(QPointF(0, 0));
            const double bottom = top.y() + target->height();
            QString wheel;
            if (bottom > window->height() - 70)
                wheel = QStringLiteral("5");
            else if (top.y() < 90)
                wheel = QStringLiteral("4");
            else
                return;
            TestSupport::runTool(QStringLiteral("xdotool"),
                                 {QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y()),
                                  QStringLiteral("click"), wheel});
            QTest::qWait(60);
        }
    }

    void click(QQuickItem *target, int button = 1)
    {
        ASSERT_NE(target, nullptr);
        reveal(target);
        QTest::qWait(300);
        const QPoint global = target->mapToGlobal(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        TestSupport::runTool(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                              QStringLiteral("click"), QString::number(button)});
    }
    void type(const QString &field, const QString &text)
    {
        QQuickItem *input = item(QStringLiteral("input:") + field);
        ASSERT_NE(input, nullptr) << field.toStdString();
        click(input);
        QTest::qWait(150);
        TestSupport::runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")});
        TestSupport::runTool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                         QStringLiteral("15"), text});
        QTest::qWait(100);
    }
    QString textOf(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QString();
    }

    WebTest::HostedServiceFixture github{QStringLiteral("api.github.com")};
    const QString githubToken = QStringLiteral("github_pat_11AAWINDOWTEST0123456789abcdefghij");
    QTemporaryDir home;
    AppPaths paths;
    SecretStorePointer secrets;
    QStringList accounts;
    std::unique_ptr<WatchCenter> center;
    std::shared_ptr<QSettings> defaults;
    SettingsNavigation navigation;
    QQmlEngine engine;
    std::unique_ptr<WatchCenterSettingsSources> sources;
    std::unique_ptr<ConnectorsPaneModel> pane;
    std::unique_ptr<SettingsWindowController> controller;
    QQuickWindow *window = nullptr;
};

} // namespace

TEST_F(ConnectorsWindowTest, PostgresConnectorIsAddedTestedEditedKeepingItsPasswordAndDeleted)
{
    QString port;
    QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_PG_PORT", port);
    const QString user = TestSupport::serverSetting("QUENLARK_TEST_PG_SCRAM_USER");
    const QString password = TestSupport::serverSetting("QUENLARK_TEST_PG_PASSWORD");
    const QString database = TestSupport::serverSetting("QUENLARK_TEST_PG_DATABASE");
    // The loopback server's certificate comes from the test authority, which
    // this computer trusts for the test, as it would a public one.
    TestSupport::ScopedEnv trust("SSL_CERT_FILE", TestSupport::serverSetting("QUENLARK_TEST_DB_CA").toLocal8Bit());
    const QString name = QStringLiteral("ui") + QFileInfo(home.path()).fileName().remove(u'.').remove(u'-');
    accounts.append(QStringLiteral("postgres/") + name);

    CONNECTORS_WINDOW_WAIT_UNTIL(item(u"emptyAddConnector"_s) != nullptr);
    click(item(u"emptyAddConnector"_s));
    CONNECTORS_WINDOW_WAIT_UNTIL(item(u"providerSearch"_s) != nullptr);
    click(item(u"providerSearch"_s));
    TestSupport::runTool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"),
                                                     QStringLiteral("PostgreSQL")});
    CONNECTORS_WINDOW_WAIT_UNTIL(item(u"providerCard:postgres"_s) != nullptr && item(u"providerCard:mysql"_s) == nullptr);
    click(item(u"providerCard:postgres"_s));
    CONNECTORS_WINDOW_WAIT_UNTIL(item(u"input:host"_s) != nullptr);
    EXPECT_EQ(navigation.connectorsRoute(), ConnectorsRoute::adding(u"postgres"_s));
    type(u"host"_s, u"127.0.0.1"_s);
    type(u"port"_s, port);
    type(u"database"_s, database);
    type(u"name"_s, name);
    type(u"user"_s, user);
    type(u"password"_s, password);
    ASSERT_NE(pane->form(), nullptr);
    EXPECT_EQ(pane->form()->problemText(), QString());
    click(item(u"testConnector"_s));
    CONNECTORS_WINDOW_WAIT_UNTIL(pane->form()->testState() != u"testing"_s && pane->form()->testState() != u"none"_s);
    EXPECT_EQ(pane->form()->testState(), u"connected"_s) << pane->form()->testFailure().toStdString();
    CONNECTORS_WINDOW_WAIT_UNTIL(item(u"testSummary"_s) != nullptr);
    EXPECT_FALSE(textOf(u"testSummary"_s).isEmpty());
    click(item(u"formSave"_s));
    const QString rowName = QStringLiteral("connectorRow:postgres/") + name;
    CONNECTORS_WINDOW_WAIT_UNTIL(item(rowName) != nullptr);
    EXPECT_EQ(secrets->secret(QStringLiteral("postgres/") + name), password);

    // Edit: the form opens with the saved values and a blank password,
    // tests with the kept one, and saves without asking for it.
    click(item(rowName));
    CONNECTORS_WINDOW_WAIT_UNTIL(item(u"input:database"_s) != nullptr);
    EXPECT_EQ(navigation.connectorsRoute(), ConnectorsRoute::editing(u"postgres"_s, name));
    EXPECT_EQ(item(u"input:password"_s)->property("text").toString(), QString());
    type(u"database"_s, database);
    click(item(u"testConnector"_s));
    CONNECTORS_WINDOW_WAIT_UNTIL(pane->form()->testState() == u"connected"_s || pane->form()->testState() == u"failed"_s);
    EXPECT_EQ(pane->form()->testState(), u"connected"_s) << pane->form()->testFailure().toStdString();
    click(item(u"formSave"_s));
    CONNECTORS_WINDOW_WAIT_UNTIL(item(rowName) != nullptr);
    EXPECT_EQ(secrets->secret(QStringLiteral("postgres/") + name), password);

    // The new connector's recommended monitors are offered; one click adds
    // them and the banner confirms. (The added file is removed again: it stays
    // remembered, so it is not offered anew.)
    CONNECTORS_WINDOW_WAIT_UNTIL(item(u"offerButton"_s) != nullptr);
    EXPECT_TRUE(textOf(u"offerTitle"_s).startsWith(u"Recommended for PostgreSQL"_s)) << textOf(u"offerTitle"_s).toStdString();
    click(item(u"offerButton"_s));
    CONNECTORS_WINDOW_WAIT_UNTIL(textOf(u"offerTitle"_s).startsWith(u"Added "_s));
    const QStringList added = QDir(paths.watches).entryList({u"*.sql"_s}, QDir::Files);
    EXPECT_FALSE(added.isEmpty());
    for (const QString &file : added)
        QFile::remove(QDir(paths.watches).filePath(file));
    center->tick();
    CONNECTORS_WINDOW_WAIT_UNTIL(center->items().isEmpty());

    // A monitor runs on it: the delete sheet names it.
    QFile monitor(QDir(paths.watches).filePath(QStringLiteral("orders.sql")));
    ASSERT_TRUE(monitor.open(QIODevice::WriteOnly));
    monitor.write(QStringLiteral("-- name: Orders today\n-- kind: postgres.custom-sql\n-- connection: %1\nSELECT 1\n")
                      .arg(name).toUtf8());
    monitor.close();
    center->tick();
    CONNECTORS_WINDOW_WAIT_UNTIL(center->items().size() == 1);
    click(item(rowName), 3);
    QQuickItem *deleteItem = nullptr;
    CONNECTORS_WINDOW_WAIT_UNTIL((deleteItem = item(u"deleteItem"_s)) != nullptr);
    // The settings kit's menu: "Delete…" reads as destructive, in the error tint.
    EXPECT_TRUE(deleteItem->property("destructive").toBool());
    if (auto *label = deleteItem->findChild<QQuickItem *>(u"menuItemText"_s)) {
        const QColor ink = label->property("color").value<QColor>();
        EXPECT_EQ(ink.rgb(), QColor::fromRgbF(1.0f, 0.36f, 0.30f).rgb()) << ink.name().toStdString();
    } else {
        ADD_FAILURE() << "the delete item has no text";
    }
    click(deleteItem);
    CONNECTORS_WINDOW_WAIT_UNTIL(item(u"sheetDelete"_s) != nullptr);
    EXPECT_EQ(textOf(u"sheetTitle"_s), QStringLiteral("Delete “") + name + QStringLiteral("”?"));
    EXPECT_EQ(textOf(u"sheetMonitor"_s), u"Orders today"_s);
    EXPECT_TRUE(textOf(u"sheetConsequence"_s).endsWith(u" Its password is deleted with it."_s)) << textOf(u"sheetConsequence"_s).toStdString();
    click(item(u"sheetDelete"_s));
    CONNECTORS_WINDOW_WAIT_UNTIL(item(rowName) == nullptr && item(u"sheetDelete"_s) == nullptr);
    EXPECT_EQ(secrets->secret(QStringLiteral("postgres/") + name), std::nullopt);
    EXPECT_NE(item(u"noConnectors"_s), nullptr);
}

TEST_F(ConnectorsWindowTest, GitHubConnectorIsAddedAgainstTheServiceAndItsRepositoriesFillAPicker)
{
    const QString name = QStringLiteral("gh") + QFileInfo(home.path()).fileName().remove(u'.').remove(u'-');
    accounts.append(QStringLiteral("github/") + name);
    navigation.setConnectorsRoute(ConnectorsRoute::choosing());
    CONNECTORS_WINDOW_WAIT_UNTIL(item(u"providerSearch"_s) != nullptr);
    click(item(u"providerSearch"_s));
    TestSupport::runTool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"),
                                                     QStringLiteral("zzqx")});
    CONNECTORS_WINDOW_WAIT_UNTIL(item(u"noProviderMatch"_s) != nullptr);
    EXPECT_TRUE(connectorsFindText(window->contentItem(), QStringLiteral("No provider matches “zzqx”.")) != nullptr);
    TestSupport::runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
    CONNECTORS_WINDOW_WAIT_UNTIL(item(u"providerCard:github"_s) != nullptr);
    click(item(u"providerCard:github"_s));
    CONNECTORS_WINDOW_WAIT_UNTIL(item(u"input:token"_s) != nullptr);
    type(u"name"_s, name);
    type(u"token"_s, githubToken);
    click(item(u"testConnector"_s));
    CONNECTORS_WINDOW_WAIT_UNTIL(pane->form()->testState() == u"connected"_s || pane->form()->testState() == u"failed"_s);
    ASSERT_EQ(pane->form()->testState(), u"connected"_s) << pane->form()->testFailure().toStdString();
    EXPECT_TRUE(pane->form()->testSummary().startsWith(u"octocat"_s)) << pane->form()->testSummary().toStdString();
    CONNECTORS_WINDOW_WAIT_UNTIL(connectorsFindText(window->contentItem(), QStringLiteral("acme/web")) != nullptr);
    click(item(u"formSave"_s));
    CONNECTORS_WINDOW_WAIT_UNTIL(item(QStringLiteral("connectorRow:github/") + name) != nullptr);
    EXPECT_EQ(secrets->secret(QStringLiteral("github/") + name), githubToken);

    // A repository picker on the new connector, as a monitor's fields host
    // it, in a window of its own (the settings window is put away so the
    // pointer reaches it).
    window->close();
    ChoiceSource::forgetAnswers();
    ChoiceSource source(center->makeRegistry().provider(QStringLiteral("github")), name);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quenlark.Settings\n"
                      "Window { id: w; width: 420; height: 320; visible: true; color: \"#111\"\n"
                      "  property alias picker: picker\n"
                      "  property string picked: \"\"\n"
                      "  ChoicePicker { id: picker; objectName: \"repositoryPicker\"; x: 20; y: 20; width: 300;\n"
                      "    list: \"repositories\"; none: \"Any repository\"; selection: w.picked;\n"
                      "    onPicked: (value) => w.picked = value } }\n",
                      QUrl(QStringLiteral("qrc:/connectors-window-test/Picker.qml")));
    QObject *made = component.createWithInitialProperties({});
    ASSERT_NE(made, nullptr) << component.errorString().toStdString();
    auto *pickerWindow = qobject_cast<QQuickWindow *>(made);
    ASSERT_NE(pickerWindow, nullptr);
    QQuickItem *picker = pickerWindow->property("picker").value<QQuickItem *>();
    ASSERT_NE(picker, nullptr);
    picker->setProperty("source", QVariant::fromValue(&source));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pickerWindow));
    pickerWindow->requestActivate();
    QQuickItem *menu = nullptr;
    CONNECTORS_WINDOW_WAIT_UNTIL((menu = connectorsFind(pickerWindow->contentItem(), u"choiceMenu"_s)) != nullptr);
    // The list came from the new connector's token: its repositories are the
    // menu's entries after the empty one.
    auto *model = picker->property("model").value<ChoicePickerModel *>();
    ASSERT_NE(model, nullptr);
    const QVariantList options = model->menuOptions(QString(), u"Any repository"_s);
    ASSERT_EQ(options.size(), 3);
    EXPECT_EQ(options[1].toMap().value(u"value"_s).toString(), u"acme/api"_s);
    EXPECT_EQ(options[2].toMap().value(u"label"_s).toString(), u"acme/web · Private"_s);
    delete made;
}
