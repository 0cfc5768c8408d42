// A monitor's field form in the running application, as a user meets it:
// the real application on a desktop of the test's own (Xvfb, openbox). The
// settings window opens from a link, the Monitors pane lists the feed
// monitor, its page's Edit opens the editor with the feed form; keywords are
// typed (Return adds one, it does not save), an example feed is chosen from
// "Start From", and Save Changes writes the file.
#include "AppSupport/PrivateDesktop.h"
#include "Connectors/AppIdentity.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QProcess>
#include <QtCore/QRect>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>

#include <gtest/gtest.h>

namespace {

class FieldFormDrive : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            if (TestSupport::serversRequired())
                FAIL() << "scripts/test promised Xvfb, openbox and xdotool";
            GTEST_SKIP() << "needs Xvfb, openbox and xdotool";
        }
        desktop = std::make_unique<AppTestSupport::PrivateDesktop>(AppTestSupport::PrivateDesktop::Server::xvfb,
                                                                    QSize(1280, 800), false);
        ASSERT_TRUE(desktop->ok());
        QDir().mkpath(dir.filePath(QStringLiteral("quenlark/watches")));
        QDir().mkpath(dir.filePath(QStringLiteral("runtime")));
        QFile::setPermissions(dir.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        write(QStringLiteral("quenlark/connectors.json"),
              R"([{"isDefault":true,"name":"feeds","provider":"rss","settings":{}}])");
        // The feed's address answers nothing: its checks fail quickly, offline.
        write(QStringLiteral("quenlark/watches/news.sql"),
              "-- name: Release notes\n-- kind: rss.entries\nfeed:http://127.0.0.1:9/feed.xml\n");
        QSettings preferences(dir.filePath(QStringLiteral("config/")) + AppIdentity::current().bundleID + QStringLiteral(".conf"),
                              QSettings::IniFormat);
        preferences.setValue(QStringLiteral("onboarding.completed"), true);
        preferences.setValue(QStringLiteral("tour.completed"), true);
        preferences.sync();
        env = QProcessEnvironment::systemEnvironment();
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

    void write(const QString &name, const QByteArray &bytes)
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QByteArray monitorFile() const
    {
        QFile file(dir.filePath(QStringLiteral("quenlark/watches/news.sql")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString xdo(const QStringList &arguments) const { return desktop->tool(QStringLiteral("xdotool"), arguments).trimmed(); }

    QString window(const QString &name) const
    {
        return xdo({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                    QString::number(app.processId()), QStringLiteral("--name"), name})
            .section(u'\n', 0, 0);
    }

    QPoint origin(const QString &id) const
    {
        QPoint at;
        for (const QString &line : desktop->tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}).split(u'\n')) {
            const QString text = line.trimmed();
            if (text.startsWith(QStringLiteral("Absolute upper-left X:")))
                at.setX(text.section(u':', 1).trimmed().toInt());
            else if (text.startsWith(QStringLiteral("Absolute upper-left Y:")))
                at.setY(text.section(u':', 1).trimmed().toInt());
        }
        return at;
    }

    // A click at a point of the settings window, then a moment for it to draw.
    void click(const QPoint &at, int settle = 700) const
    {
        xdo({QStringLiteral("mousemove"), QString::number(settings.x() + at.x()), QString::number(settings.y() + at.y()),
             QStringLiteral("click"), QStringLiteral("1")});
        TestSupport::spinUntil([] { return false; }, settle);
    }

    std::unique_ptr<AppTestSupport::PrivateDesktop> desktop;
    QTemporaryDir dir;
    QProcessEnvironment env;
    QString log;
    QProcess app;
    QPoint settings;
};

} // namespace

TEST_F(FieldFormDrive, AFeedMonitorEditedInItsFormIsSaved)
{
    app.start(QStringLiteral(QUENLARK_BINARY_DIR "/app/quenlark"), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !window(QStringLiteral("^Quenlark bar$")).isEmpty(); }, 90000))
        << qPrintable(log);
    // A second start hands the link to the running one: the settings window.
    QProcess link;
    link.setProcessEnvironment(env);
    link.start(QStringLiteral(QUENLARK_BINARY_DIR "/app/quenlark"), {QStringLiteral("quenlark://connectors")});
    ASSERT_TRUE(link.waitForFinished(30000));
    QString id;
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !(id = window(QStringLiteral("^Quenlark$"))).isEmpty(); }, 20000))
        << qPrintable(log);
    TestSupport::spinUntil([] { return false; }, 1000);
    settings = origin(id);

    click({81, 131});   // the sidebar's Monitors
    click({510, 251});  // the feed monitor's row: its page
    click({867, 47});   // Edit: the editor with the feed form
    click({665, 372});  // Keywords
    xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("Swift release")});
    xdo({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("Return")});
    TestSupport::spinUntil([] { return false; }, 700);
    // Return added the second keyword; it did not save the monitor.
    EXPECT_EQ(monitorFile(), "-- name: Release notes\n-- kind: rss.entries\nfeed:http://127.0.0.1:9/feed.xml\n");
    EXPECT_FALSE(log.contains(QStringLiteral("saved monitor"))) << qPrintable(log);

    click({1001, 287}); // Start From
    click({832, 416});  // "A blog: The Go Blog": the address only is replaced
    click({1013, 691}); // Save Changes
    ASSERT_TRUE(TestSupport::spinUntil([&] { return log.contains(QStringLiteral("saved monitor news.sql")); }, 10000))
        << qPrintable(log);
    EXPECT_EQ(monitorFile().trimmed(),
              "-- name: Release notes\n-- kind: rss.entries\nfeed:https://go.dev/blog/feed.atom keyword:Swift keyword:release");
}
