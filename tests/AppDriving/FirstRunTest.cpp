// The first run as a user meets it: the real application on a desktop of the
// test's own (Xvfb, openbox, xcompmgr). The welcome window opens by itself
// beside the bar; a pick on the edge picker (keyboard: Tab, then an arrow)
// moves the real bar; "Start" with the login switch turned on stores the
// completion and writes the autostart entry; the tour's card follows, and
// skipping it ends the tour and leaves no demo transcript behind.
#include "AppSupport/PrivateDesktop.h"
#include "Connectors/AppIdentity.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QDirIterator>
#include <QtCore/QProcess>
#include <QtCore/QRect>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>

#include <gtest/gtest.h>

namespace {

class FirstRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xcompmgr")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            if (TestSupport::serversRequired())
                FAIL() << "scripts/test promised Xvfb, xcompmgr and xdotool";
            GTEST_SKIP() << "needs Xvfb, openbox, xcompmgr and xdotool";
        }
        desktop = std::make_unique<AppTestSupport::PrivateDesktop>(AppTestSupport::PrivateDesktop::Server::xvfb,
                                                                    QSize(1280, 800), true);
        ASSERT_TRUE(desktop->ok());
        QDir().mkpath(dir.filePath(QStringLiteral("quenlark/watches")));
        QDir().mkpath(dir.filePath(QStringLiteral("runtime")));
        QFile::setPermissions(dir.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), desktop->display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QUENLARK_HOME"), dir.filePath(QStringLiteral("quenlark")));
        env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("TMPDIR"), dir.filePath(QStringLiteral("runtime")));
        app.setProcessEnvironment(env);
        QObject::connect(&app, &QProcess::readyReadStandardError, [this] { log += QString::fromUtf8(app.readAllStandardError()); });
    }

    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.terminate();
            if (!app.waitForFinished(10000)) {
                app.kill();
                app.waitForFinished(5000);
            }
        }
    }

    QString xdo(const QStringList &arguments) const { return desktop->tool(QStringLiteral("xdotool"), arguments).trimmed(); }

    QString window(const QString &name) const
    {
        return xdo({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                    QString::number(app.processId()), QStringLiteral("--name"), name})
            .section(u'\n', 0, 0);
    }

    // Where the window's own area is on the screen (xwininfo: xdotool counts a
    // frame's title bar twice).
    QRect geometry(const QString &id) const
    {
        QRect rect;
        if (id.isEmpty())
            return rect;
        for (const QString &line : desktop->tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}).split(u'\n')) {
            const QString text = line.trimmed();
            const int value = text.section(u':', 1).trimmed().toInt();
            if (text.startsWith(QStringLiteral("Absolute upper-left X:")))
                rect.moveLeft(value);
            else if (text.startsWith(QStringLiteral("Absolute upper-left Y:")))
                rect.moveTop(value);
            else if (text.startsWith(QStringLiteral("Width:")))
                rect.setWidth(value);
            else if (text.startsWith(QStringLiteral("Height:")))
                rect.setHeight(value);
        }
        return rect;
    }

    // Keys to a window, made active first.
    void keys(const QString &id, const QStringList &names) const
    {
        // A window that just opened (the settings window) may take the focus
        // back a moment later: activate until it stays, and again before
        // each key should it have been taken meanwhile.
        const auto activate = [&] {
            for (int tries = 0; tries < 20; ++tries) {
                if (tries > 0 || xdo({QStringLiteral("getactivewindow")}) != id) {
                    xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
                    TestSupport::spinUntil([] { return false; }, 250);
                }
                if (xdo({QStringLiteral("getactivewindow")}) == id)
                    return;
            }
        };
        xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
        TestSupport::spinUntil([] { return false; }, 250);
        for (const QString &name : names) {
            activate();
            xdo({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), name});
            TestSupport::spinUntil([] { return false; }, 150);
        }
    }

    // Starts the application again on the same home, its preferences
    // holding `values` first, with the given switches of the environment.
    void launch(const QMap<QString, QVariant> &values, const QStringList &switches = {})
    {
        stop();
        {
            QSettings stored(preferencesFile(), QSettings::IniFormat);
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                stored.setValue(it.key(), it.value());
        }
        QProcessEnvironment env = app.processEnvironment();
        for (const QString &name : switches)
            env.insert(name, QStringLiteral("1"));
        app.setProcessEnvironment(env);
        log.clear();
        app.start(QStringLiteral(QUENLARK_BINARY_DIR "/app/quenlark"), {});
        ASSERT_TRUE(app.waitForStarted(10000));
    }

    void stop()
    {
        if (app.state() == QProcess::NotRunning)
            return;
        app.terminate();
        if (!app.waitForFinished(10000)) {
            app.kill();
            app.waitForFinished(5000);
        }
    }

    QString preferencesFile() const
    {
        return dir.filePath(QStringLiteral("config/")) + AppIdentity::current().bundleID + QStringLiteral(".conf");
    }

    QSettings preferences() const
    {
        return QSettings(dir.filePath(QStringLiteral("config/")) + AppIdentity::current().bundleID + QStringLiteral(".conf"),
                         QSettings::IniFormat);
    }

    std::unique_ptr<AppTestSupport::PrivateDesktop> desktop;
    QTemporaryDir dir;
    QString log;
    QProcess app;
};

} // namespace

TEST_F(FirstRun, WelcomeMovesTheBarStartsAtLoginOnlyWhenAskedAndHandsOverToTheTour)
{
    app.start(QStringLiteral(QUENLARK_BINARY_DIR "/app/quenlark"), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    QString welcome;
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !(welcome = window(QStringLiteral("^Welcome to Quenlark$"))).isEmpty(); }, 90000))
        << qPrintable(log);
    QString bar;
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !(bar = window(QStringLiteral("^Quenlark bar$"))).isEmpty(); }, 20000))
        << qPrintable(log);
    // Beside the bar on the right edge, towards the middle of the screen.
    const QRect placed = geometry(welcome);
    EXPECT_EQ(geometry(bar).right() + 1, 1280);
    EXPECT_LT(placed.right(), geometry(bar).left()) << placed.x() << "+" << placed.width();
    EXPECT_EQ(placed.width(), 640);

    // Continue, then the picker takes the keyboard and the left arrow picks the left edge.
    keys(welcome, {QStringLiteral("Return"), QStringLiteral("Tab"), QStringLiteral("Left")});
    EXPECT_TRUE(TestSupport::spinUntil([&] { return geometry(window(QStringLiteral("^Quenlark bar$"))).left() == 0; }, 15000))
        << qPrintable(log);
    EXPECT_EQ(preferences().value(QStringLiteral("notchEdge")).toString(), QStringLiteral("left"));

    // On to the ready step: Continue, then Skip (which Return does not press:
    // it is not the default there), by its button in the corner.
    keys(welcome, {QStringLiteral("Return")});
    const QRect now = geometry(welcome);
    xdo({QStringLiteral("mousemove"), QString::number(now.x() + 640 - 24 - 20), QString::number(now.y() + 480 - 24 - 12),
         QStringLiteral("click"), QStringLiteral("1")});
    TestSupport::spinUntil([] { return false; }, 400);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("config/autostart/quenlark.desktop"))));
    // The switch starts off; a click turns it on, and "Start" in the corner.
    const QRect ready = geometry(welcome);
    xdo({QStringLiteral("mousemove"), QString::number(ready.x() + 520), QString::number(ready.y() + 367),
         QStringLiteral("click"), QStringLiteral("1")});
    TestSupport::spinUntil([] { return false; }, 400);
    xdo({QStringLiteral("mousemove"), QString::number(ready.x() + 640 - 24 - 20), QString::number(ready.y() + 480 - 24 - 12),
         QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(TestSupport::spinUntil([&] { return window(QStringLiteral("^Welcome to Quenlark$")).isEmpty(); }, 10000))
        << qPrintable(log);
    EXPECT_TRUE(preferences().value(QStringLiteral("onboarding.completed")).toBool()) << qPrintable(log);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("config/autostart/quenlark.desktop")))) << qPrintable(log);

    // The tour follows with its card beside the bar. Its buttons by keyboard:
    // Return where the step's button is the default, else Tab to it and Space.
    QString card;
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !(card = window(QStringLiteral("^Quenlark tour$"))).isEmpty(); }, 10000))
        << qPrintable(log);
    const auto reached = [&](const char *step) {
        return TestSupport::spinUntil([&] { return log.contains(QStringLiteral("tour: ") + QLatin1String(step)); }, 10000);
    };
    ASSERT_TRUE(reached("island")) << qPrintable(log);
    // Inside the settings and Inbox windows the card stands in the window
    // itself; the application says where its buttons are on the screen.
    // Returns the card's frame in its window.
    const auto cardIn = [&](const char *step, QPoint *button = nullptr, const char *name = "tourPrimary") {
        const QRegularExpression said(QStringLiteral("tour: card at ") + QLatin1String(step)
                                      + QStringLiteral(" .* (-?\\d+),(-?\\d+) (\\d+)x(\\d+): (.*)"));
        QRect frame;
        TestSupport::spinUntil([&] {
            // The window may still settle after it appears: the latest word counts.
            QRegularExpressionMatch last;
            for (const QString &line : log.split(QLatin1Char('\n')))
                if (const auto match = said.match(line); match.hasMatch())
                    last = match;
            if (!last.hasMatch())
                return false;
            frame = QRect(last.captured(1).toInt(), last.captured(2).toInt(), last.captured(3).toInt(),
                          last.captured(4).toInt());
            if (frame.top() < 0)
                return false; // said before the window was laid out
            if (button) {
                const auto at = QRegularExpression(QLatin1String(name) + QStringLiteral(" (-?\\d+),(-?\\d+)")).match(last.captured(5));
                if (!at.hasMatch())
                    return false;
                *button = QPoint(at.captured(1).toInt(), at.captured(2).toInt());
            }
            return true;
        }, 10000);
        return frame;
    };
    const auto clickCard = [&](const char *step, const char *name = "tourPrimary") {
        TestSupport::spinUntil([] { return false; }, 400);
        QPoint at;
        const QRect frame = cardIn(step, &at, name);
        ASSERT_FALSE(frame.isEmpty()) << step << "\n" << qPrintable(log);
        xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QStringLiteral("1")});
    };
    // The pointer stands over the bar's tab, saying "Hover", and lets clicks through.
    QString pointer;
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !(pointer = window(QStringLiteral("^Quenlark tour pointer$"))).isEmpty(); }, 10000))
        << qPrintable(log);
    {
        QRect tab, at;
        // It follows the bar on its next beat.
        EXPECT_TRUE(TestSupport::spinUntil([&] {
            tab = geometry(window(QStringLiteral("^Quenlark bar$")));
            at = geometry(pointer);
            return tab.contains(at.center());
        }, 5000)) << at.center().x() << "," << at.center().y() << " outside " << tab.x() << "," << tab.y() << " "
                  << tab.width() << "x" << tab.height();
        EXPECT_EQ(at.size(), QSize(150, 150));
    }
    keys(card, {QStringLiteral("Return")});
    ASSERT_TRUE(reached("gear")) << qPrintable(log);
    keys(card, {QStringLiteral("Tab"), QStringLiteral("space")}); // "Open it for me": the settings window
    ASSERT_TRUE(reached("newMonitor")) << qPrintable(log);
    EXPECT_TRUE(TestSupport::spinUntil([&] { return !window(QStringLiteral("^Quenlark$")).isEmpty(); }, 10000));
    // Inside the settings window the ring goes round the New Monitor button;
    // the pointer has left the bar.
    EXPECT_TRUE(TestSupport::spinUntil([&] { return log.contains(QStringLiteral("tour: ring on newMonitorButton")); }, 10000))
        << qPrintable(log);
    EXPECT_TRUE(TestSupport::spinUntil([&] { return window(QStringLiteral("^Quenlark tour pointer$")).isEmpty(); }, 5000));
    // The card has moved into the settings window, at its bottom left; the
    // floating one is gone.
    {
        const QRect inSettings = cardIn("newMonitor");
        const QRect settingsFrame = geometry(window(QStringLiteral("^Quenlark$")));
        EXPECT_EQ(inSettings.x(), 4);
        EXPECT_EQ(inSettings.bottom() + 1, settingsFrame.height() - 56) << settingsFrame.height();
        EXPECT_TRUE(TestSupport::spinUntil([&] { return window(QStringLiteral("^Quenlark tour$")).isEmpty(); }, 5000));
    }
    clickCard("newMonitor"); // "Show me"
    ASSERT_TRUE(reached("monitorChooser")) << qPrintable(log);
    clickCard("monitorChooser"); // "Next"
    ASSERT_TRUE(reached("create")) << qPrintable(log);
    clickCard("create"); // "Create monitor": the demo exists in memory only
    ASSERT_TRUE(reached("watching")) << qPrintable(log);
    // The demo fires a moment after watching begins; nothing of it is stored.
    ASSERT_TRUE(reached("alerted")) << qPrintable(log);
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("quenlark/watches"))).entryList(QDir::Files).isEmpty());

    // Back beside the bar for the island's steps.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !(card = window(QStringLiteral("^Quenlark tour$"))).isEmpty(); }, 10000))
        << qPrintable(log);

    // Once the fire's peek (5 s of the application's own time) has folded,
    // hovering the bar opens it: the agent step.
    xdo({QStringLiteral("mousemove"), QStringLiteral("900"), QStringLiteral("700")});
    TestSupport::spinUntil([] { return false; }, 6500);
    const QRect tab = geometry(window(QStringLiteral("^Quenlark bar$")));
    xdo({QStringLiteral("mousemove"), QString::number(tab.x() + 20), QString::number(tab.center().y())});
    TestSupport::spinUntil([] { return false; }, 200);
    xdo({QStringLiteral("mousemove"), QString::number(tab.x() + 6), QString::number(tab.center().y() + 4)});
    ASSERT_TRUE(reached("agent")) << qPrintable(log);
    // "Do it for me": the canned replay plays, its transcript in the private folder.
    keys(card, {QStringLiteral("Tab"), QStringLiteral("space")});
    ASSERT_TRUE(reached("inbox")) << qPrintable(log);
    EXPECT_TRUE(TestSupport::spinUntil([&] {
        return !QDir(dir.filePath(QStringLiteral("runtime/quenlark-tour"))).entryList(QDir::Files).isEmpty();
    }, 10000));
    // "Open it for me": the Inbox; then "Do it for me" resolves the demo alert: its page.
    keys(card, {QStringLiteral("Tab"), QStringLiteral("space")});
    ASSERT_TRUE(reached("resolve")) << qPrintable(log);
    // In the Inbox the ring goes round the Resolve button.
    EXPECT_TRUE(TestSupport::spinUntil([&] { return log.contains(QStringLiteral("tour: ring on action:resolve")); }, 10000))
        << qPrintable(log);
    // The card stands in the Inbox, at its bottom left.
    {
        const QRect inInbox = cardIn("resolve");
        EXPECT_EQ(inInbox.x(), 8);
        // The Inbox may be between two mappings while the tour raises it:
        // wait for it to be visible again rather than measure nothing.
        QString inbox;
        ASSERT_TRUE(TestSupport::spinUntil([&] { return !(inbox = window(QStringLiteral("^Inbox$"))).isEmpty(); }, 10000));
        EXPECT_EQ(inInbox.bottom() + 1, geometry(inbox).height() - 8);
    }
    clickCard("resolve"); // "Do it for me"
    ASSERT_TRUE(reached("alertPage")) << qPrintable(log);
    // The alert's page opens in the settings window; the Inbox closes first.
    EXPECT_TRUE(TestSupport::spinUntil([&] { return window(QStringLiteral("^Inbox$")).isEmpty(); }, 5000));

    // Through the settings window's sections to the end.
    clickCard("alertPage");
    ASSERT_TRUE(reached("alerts")) << qPrintable(log);
    clickCard("alerts", "tourPrimary");
    ASSERT_TRUE(reached("agents")) << qPrintable(log);
    clickCard("agents");
    ASSERT_TRUE(reached("dashboards")) << qPrintable(log);
    clickCard("dashboards");
    ASSERT_TRUE(reached("connectors")) << qPrintable(log);
    clickCard("connectors"); // "Show me"
    ASSERT_TRUE(reached("connectorChooser")) << qPrintable(log);
    clickCard("connectorChooser");
    ASSERT_TRUE(reached("general")) << qPrintable(log);
    clickCard("general");
    ASSERT_TRUE(reached("done")) << qPrintable(log);
    // The end: the settings window dims, the card in its middle, no Skip;
    // Return presses "Done" and the dimmed layer goes with the tour.
    {
        const QString settingsWindow = window(QStringLiteral("^Quenlark$"));
        const QRect settingsFrame = geometry(settingsWindow);
        const QRect inMiddle = cardIn("done");
        EXPECT_NEAR(inMiddle.center().x(), settingsFrame.width() / 2, 2);
        EXPECT_NEAR(inMiddle.center().y(), settingsFrame.height() / 2, 2);
        EXPECT_FALSE(log.contains(QRegularExpression(QStringLiteral("tour: card at done [^\\n]*tourSkip"))));
        keys(settingsWindow, {QStringLiteral("Return")});
    }
    EXPECT_TRUE(TestSupport::spinUntil([&] { return log.contains(QStringLiteral("tour finished")); }, 10000))
        << qPrintable(log);
    EXPECT_TRUE(TestSupport::spinUntil([&] { return window(QStringLiteral("^Quenlark tour$")).isEmpty(); }, 5000));
    EXPECT_TRUE(preferences().value(QStringLiteral("tour.completed")).toBool());
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("runtime/quenlark-tour"))).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("quenlark/watches"))).entryList(QDir::Files).isEmpty());
}

// A tool already connected: the ready step offers its recommended monitors,
// and the button adds them to the watches folder.
TEST_F(FirstRun, TheReadyStepAddsTheRecommendedMonitors)
{
    QFile connectors(dir.filePath(QStringLiteral("quenlark/connectors.json")));
    ASSERT_TRUE(connectors.open(QIODevice::WriteOnly));
    connectors.write(R"([{"isDefault": true, "name": "laptop", "provider": "localdev", "settings": {}}])");
    connectors.close();
    app.start(QStringLiteral(QUENLARK_BINARY_DIR "/app/quenlark"), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    QString welcome;
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !(welcome = window(QStringLiteral("^Welcome to Quenlark$"))).isEmpty(); }, 90000))
        << qPrintable(log);
    // Continue three times: a tool is connected, so the first-tool step's
    // button is "Continue" and the default.
    keys(welcome, {QStringLiteral("Return"), QStringLiteral("Return"), QStringLiteral("Return")});
    ASSERT_TRUE(TestSupport::spinUntil([&] { return log.contains(QStringLiteral("welcome: step 4")); }, 10000)) << qPrintable(log);
    const QDir watches(dir.filePath(QStringLiteral("quenlark/watches")));
    EXPECT_TRUE(watches.entryList(QDir::Files).isEmpty());
    // "Add N", at the right end of the offer's row.
    const QRect ready = geometry(welcome);
    xdo({QStringLiteral("mousemove"), QString::number(ready.x() + 520), QString::number(ready.y() + 200),
         QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(TestSupport::spinUntil([&] { return log.contains(QStringLiteral("welcome: Added ")); }, 10000)) << qPrintable(log);
    EXPECT_GE(watches.entryList(QDir::Files).size(), 2);
    // The row is now the confirmation: a second click there adds nothing.
    const qsizetype added = watches.entryList(QDir::Files).size();
    xdo({QStringLiteral("mousemove"), QString::number(ready.x() + 520), QString::number(ready.y() + 200),
         QStringLiteral("click"), QStringLiteral("1")});
    TestSupport::spinUntil([] { return false; }, 500);
    EXPECT_EQ(watches.entryList(QDir::Files).size(), added);
    EXPECT_EQ(log.count(QStringLiteral("welcome: Added ")), 1);
}

// The developer preview opens the welcome window at the step it names, on a
// home of its own; closing the window ends the preview.
TEST_F(FirstRun, ThePreviewOpensAtTheNamedStepAndEndsWithItsWindow)
{
    QProcessEnvironment env = app.processEnvironment();
    env.insert(QStringLiteral("QUENLARK_PREVIEW_ONBOARDING"), QStringLiteral(" 3"));
    env.insert(QStringLiteral("QUENLARK_PREVIEW_REDUCE_MOTION"), QStringLiteral("1"));
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(QUENLARK_BINARY_DIR "/app/quenlark"), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    QString welcome;
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !(welcome = window(QStringLiteral("^Welcome to Quenlark$"))).isEmpty(); }, 90000))
        << qPrintable(log);
    EXPECT_TRUE(TestSupport::spinUntil([&] { return log.contains(QStringLiteral("welcome opened at step 3 with reduced motion")); }, 10000))
        << qPrintable(log);
    // "Skip" is not the default there: Return does nothing; Back goes to step 2.
    keys(welcome, {QStringLiteral("ctrl+bracketleft")});
    EXPECT_TRUE(TestSupport::spinUntil([&] { return log.contains(QStringLiteral("welcome: step 2")); }, 10000)) << qPrintable(log);
    // Escape closes the window, and the preview with it.
    keys(welcome, {QStringLiteral("Escape")});
    EXPECT_TRUE(TestSupport::spinUntil([&] { return app.state() == QProcess::NotRunning; }, 20000)) << qPrintable(log);
    EXPECT_TRUE(log.contains(QStringLiteral("welcome closed at step 2"))) << qPrintable(log);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("config/autostart/quenlark.desktop"))));
}

namespace {

// Whether a point lies in the half of the screen that holds that edge.
bool onEdgeHalf(const QString &edge, QPoint point, QSize screen)
{
    if (edge == QLatin1String("top"))
        return point.y() < screen.height() / 2;
    if (edge == QLatin1String("bottom"))
        return point.y() > screen.height() / 2;
    if (edge == QLatin1String("left"))
        return point.x() < screen.width() / 2;
    return point.x() > screen.width() / 2;
}

QString describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

const QStringList everyEdge{QStringLiteral("top"), QStringLiteral("bottom"), QStringLiteral("left"), QStringLiteral("right")};

} // namespace

// The welcome window opens beside the bar on whichever edge it sits, just
// inside the screen from it; never over it and never mirrored to the far side.
TEST_F(FirstRun, TheWelcomeOpensBesideTheBarOnEveryEdge)
{
    const QSize screen(1280, 800);
    for (const QString &edge : everyEdge) {
        SCOPED_TRACE(edge.toStdString());
        launch({{QStringLiteral("onboarding.completed"), false}, {QStringLiteral("notchEdge"), edge}});
        QString welcome, bar;
        ASSERT_TRUE(TestSupport::spinUntil([&] { return !(welcome = window(QStringLiteral("^Welcome to Quenlark$"))).isEmpty(); }, 90000))
            << qPrintable(log);
        ASSERT_TRUE(TestSupport::spinUntil([&] { return !(bar = window(QStringLiteral("^Quenlark bar$"))).isEmpty(); }, 20000));
        QRect placed, tab;
        // Placed once the bar stands on its edge.
        const bool beside = TestSupport::spinUntil([&] {
            placed = geometry(welcome);
            tab = geometry(bar);
            if (placed.isEmpty() || tab.isEmpty() || placed.intersects(tab))
                return false;
            if (edge == QLatin1String("top"))
                return tab.top() == 0 && placed.top() > tab.bottom();
            if (edge == QLatin1String("bottom"))
                return tab.bottom() + 1 == screen.height() && placed.bottom() < tab.top();
            if (edge == QLatin1String("left"))
                return tab.left() == 0 && placed.left() > tab.right();
            return tab.right() + 1 == screen.width() && placed.right() < tab.left();
        }, 10000);
        EXPECT_TRUE(beside) << "welcome " << qPrintable(describe(placed)) << ", bar " << qPrintable(describe(tab));
        EXPECT_TRUE(onEdgeHalf(edge, tab.center(), screen)) << qPrintable(describe(tab));
    }
    stop();
}

// The tour's pointer stands over the surface and its card beside it, on
// each edge, for the bar and for the island (which takes over when the
// saved style turns to "rings" while the application runs).
TEST_F(FirstRun, TheTourPointsAtTheSurfaceOnEveryEdgeWithTheBarAndTheIsland)
{
    const QSize screen(1280, 800);
    for (const bool island : {false, true}) {
        for (const QString &edge : everyEdge) {
            SCOPED_TRACE(QString(edge + (island ? QStringLiteral(" island") : QStringLiteral(" bar"))).toStdString());
            launch({{QStringLiteral("onboarding.completed"), true}, {QStringLiteral("tour.completed"), false},
                    {QStringLiteral("notchEdge"), edge}},
                   {QStringLiteral("QUENLARK_PREVIEW_TOUR")});
            QString surface;
            ASSERT_TRUE(TestSupport::spinUntil([&] { return !(surface = window(QStringLiteral("^Quenlark bar$"))).isEmpty(); }, 90000))
                << qPrintable(log);
            if (island) {
                preferences().setValue(QStringLiteral("notchStyle"), QStringLiteral("rings"));
                ASSERT_TRUE(TestSupport::spinUntil([&] { return !(surface = window(QStringLiteral("^Quenlark island$"))).isEmpty(); }, 60000))
                    << qPrintable(log);
            }
            ASSERT_TRUE(TestSupport::spinUntil([&] { return log.contains(QStringLiteral("tour: island")); }, 20000)) << qPrintable(log);
            QString pointer, card;
            ASSERT_TRUE(TestSupport::spinUntil([&] {
                return !(pointer = window(QStringLiteral("^Quenlark tour pointer$"))).isEmpty()
                       && !(card = window(QStringLiteral("^Quenlark tour$"))).isEmpty();
            }, 20000)) << qPrintable(log);
            QRect at, drawn, frame;
            // The pointer follows the surface on its next beat; the card is
            // placed again when the island takes over.
            const bool placed = TestSupport::spinUntil([&] {
                at = geometry(pointer);
                drawn = geometry(card);
                frame = geometry(surface);
                if (!frame.contains(at.center()) || !onEdgeHalf(edge, at.center(), screen) || drawn.isEmpty()
                    || drawn.contains(at.center()))
                    return false;
                // Beside a side surface, towards the screen's middle; along
                // a top or bottom one, near that edge.
                if (edge == QLatin1String("left"))
                    return drawn.left() > at.center().x();
                if (edge == QLatin1String("right"))
                    return drawn.right() < at.center().x();
                return onEdgeHalf(edge, drawn.center(), screen);
            }, 10000);
            EXPECT_TRUE(placed) << "pointer " << qPrintable(describe(at)) << ", card " << qPrintable(describe(drawn))
                                << ", surface " << qPrintable(describe(frame));
            EXPECT_EQ(at.size(), QSize(150, 150));
        }
    }
    stop();
}

