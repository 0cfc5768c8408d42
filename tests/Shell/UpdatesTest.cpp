#include "Shell/Appcast.h"
#include "Shell/UpdateController.h"

#include "Transports/HTTP.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <httplib.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

const char *feed = R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel>
    <title>Releases</title>
    <item>
      <title>Quenlark 0.2.0</title>
      <link>https://example.org/releases/0.2.0</link>
      <sparkle:version>0.2.0</sparkle:version>
    </item>
    <item>
      <title>Quenlark 0.3.0 beta</title>
      <sparkle:releaseNotesLink>https://example.org/releases/0.3.0</sparkle:releaseNotesLink>
      <sparkle:channel>beta</sparkle:channel>
      <enclosure url="https://example.org/q.tar" sparkle:version="0.3.0" length="1"/>
    </item>
    <item>
      <title>Internal</title>
      <link>file:///etc/passwd</link>
      <sparkle:version>9.0</sparkle:version>
      <sparkle:channel>nightly</sparkle:channel>
    </item>
  </channel>
</rss>)";

TEST(Appcast, ChannelsDecideTheNewestRelease)
{
    const Appcast cast = Appcast::parse(feed);
    ASSERT_EQ(cast.releases.size(), 3);
    EXPECT_EQ(cast.releases[1].version, QStringLiteral("0.3.0"));
    EXPECT_EQ(cast.releases[1].channel, QStringLiteral("beta"));
    // Only web pages are ever opened from a feed.
    EXPECT_TRUE(cast.releases[2].page.isEmpty());

    EXPECT_EQ(cast.update(QStringLiteral("0.1.0"), {})->version, QStringLiteral("0.2.0"));
    EXPECT_EQ(cast.update(QStringLiteral("0.1.0"), {})->page, QUrl(QStringLiteral("https://example.org/releases/0.2.0")));
    EXPECT_EQ(cast.update(QStringLiteral("0.1.0"), {QStringLiteral("beta")})->version, QStringLiteral("0.3.0"));
    EXPECT_EQ(cast.update(QStringLiteral("0.2.0"), {}), std::nullopt);
    EXPECT_EQ(cast.update(QStringLiteral("0.10.0"), {QStringLiteral("beta")}), std::nullopt);
    EXPECT_EQ(Appcast::compare(QStringLiteral("0.10.0"), QStringLiteral("0.9.1")), 1);

    EXPECT_THROW(Appcast::parse("<rss><channel><item>"), std::runtime_error);
    EXPECT_THROW(Appcast::parse("<html></html>"), std::runtime_error);
}

struct FeedServer {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::atomic<int> status{200};
    std::string body = feed;
    FeedServer()
    {
        server.Get("/appcast.xml", [this](const httplib::Request &, httplib::Response &response) {
            response.status = status;
            response.set_content(body, "application/rss+xml");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::yield();
    }
    ~FeedServer()
    {
        server.stop();
        thread.join();
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(port)); }
};

bool waitFor(QSignalSpy &spy)
{
    QDeadlineTimer deadline(10000);
    while (spy.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !spy.isEmpty();
}

TEST(UpdateController, ChecksTheFeedWithTheBetaChoice)
{
    FeedServer server;
    QTemporaryDir dir;
    auto defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
    UpdateController updates(true, false,
                             {defaults, std::make_shared<URLSessionFetcher>(10), server.url(), QStringLiteral("0.1.0")});
    EXPECT_TRUE(updates.canCheck());
    EXPECT_FALSE(updates.wantsBeta());
    EXPECT_TRUE(updates.allowedChannels().isEmpty());
    EXPECT_FALSE(updates.lastCheck());

    QSignalSpy found(&updates, &UpdateController::updateFound);
    updates.checkNow();
    EXPECT_FALSE(updates.canCheck()); // one check at a time
    ASSERT_TRUE(waitFor(found));
    EXPECT_EQ(found.first().at(0).toString(), QStringLiteral("0.2.0"));
    EXPECT_TRUE(updates.canCheck());
    ASSERT_TRUE(updates.lastCheck());

    // The beta choice is stored and read at the next check.
    updates.setWantsBeta(true);
    EXPECT_TRUE(defaults->value(UpdateController::betaKey).toBool());
    EXPECT_EQ(updates.allowedChannels(), QSet<QString>{QStringLiteral("beta")});
    found.clear();
    updates.checkNow();
    ASSERT_TRUE(waitFor(found));
    EXPECT_EQ(found.first().at(0).toString(), QStringLiteral("0.3.0"));

    // A feed that does not parse is reported and the controller goes on.
    server.body = "<rss><channel><item>";
    QSignalSpy failed(&updates, &UpdateController::checkFailed);
    updates.checkNow();
    ASSERT_TRUE(waitFor(failed));
    EXPECT_TRUE(failed.first().at(0).toString().startsWith(QStringLiteral("The release feed is not readable XML")));
    server.status = 500;
    failed.clear();
    updates.checkNow();
    ASSERT_TRUE(waitFor(failed));
    EXPECT_EQ(failed.first().at(0).toString(), QStringLiteral("The release feed answered with status 500."));
    EXPECT_TRUE(updates.canCheck());
}

TEST(UpdateController, DevelopmentAndPreviewFlags)
{
    QTemporaryDir dir;
    auto defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
    UpdateController development(false, false, {defaults, nullptr, QUrl(), QStringLiteral("0.1.0")});
    EXPECT_FALSE(development.isChecking());
    EXPECT_FALSE(development.canCheck());
    UpdateController shown(false, true, {defaults, nullptr, QUrl(), QStringLiteral("0.1.0")});
    EXPECT_TRUE(shown.isChecking());
    EXPECT_FALSE(shown.canCheck());
    // Changed outside the controller: the next question follows the store.
    defaults->setValue(UpdateController::betaKey, true);
    EXPECT_EQ(shown.allowedChannels(), QSet<QString>{QStringLiteral("beta")});
}

} // namespace
