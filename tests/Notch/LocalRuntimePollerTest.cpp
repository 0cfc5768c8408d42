// The local runtime's poller against a real HTTP server on loopback: the
// runtime's cell appears, goes stale and then away on unreadable answers,
// and goes at once when the runtime stops; a held request never holds the
// main thread; addresses off this machine are never asked.
#include "Notch/LocalRuntimePoller.h"
#include "Usage/LocalRuntimeAnswer.h"
#include "LocalRuntimeServer.h"
#include "NotchFakes.h"

#include "TestSupport/TestSupport.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

namespace {

using TestSupport::spinUntil;

struct PollerAtServer {
    LocalRuntimeServer server;
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    LocalRuntimePoller poller{clock};
    PollerAtServer() { poller.setAddress(server.address()); }
    // The next question, and its answer on the main thread.
    bool next()
    {
        const int before = server.asked;
        clock->advance(LocalRuntimePoller::intervalMs);
        return spinUntil([&] { return server.asked > before; }) && spinUntil([&] { return clock->work.size() == 1; });
    }
};

} // namespace

TEST(LocalRuntimePoller, TheCellFollowsTheRuntimesAnswers)
{
    PollerAtServer at;
    at.server.answer(200, localRuntimeOneModel());
    at.poller.start();
    ASSERT_TRUE(spinUntil([&] { return at.poller.snapshot().has_value(); }));
    const QList<ProviderSnapshot> cells = at.poller.snapshot()->notchSnapshots();
    ASSERT_EQ(cells.size(), 1);
    EXPECT_EQ(cells.first().id, QStringLiteral("ollama-local:model:qwen3:8b"));
    EXPECT_EQ(cells.first().localModel->quantizationLevel, QStringLiteral("Q4_K_M"));
    EXPECT_EQ(at.poller.snapshot()->status.kind, ProviderStatus::Kind::ok);
    const QDateTime read = at.clock->now();

    // Unreadable answers: the last reading stays, stale since it was read,
    // each with its reason.
    const struct {
        int status;
        std::string body;
        const char *reason;
    } unreadable[] = {
        {200, localRuntimeOneModel().substr(0, 40), "not whole JSON"},
        {500, "{}", "500"},
        {200, std::string(LocalRuntimeAnswer::maxBytes + 10, ' '), "larger than"},
    };
    for (const auto &row : unreadable) {
        SCOPED_TRACE(row.reason);
        at.server.answer(row.status, row.body);
        ASSERT_TRUE(at.next());
        EXPECT_TRUE(at.poller.reason().contains(QLatin1String(row.reason))) << at.poller.reason().toStdString();
        ASSERT_TRUE(at.poller.snapshot());
        EXPECT_EQ(at.poller.snapshot()->status.kind, ProviderStatus::Kind::stale);
        EXPECT_EQ(at.poller.snapshot()->status.since, read);
    }
    // Stale for too long: the cell goes.
    at.clock->advance(LocalRuntimePoller::staleMs);
    ASSERT_TRUE(at.next());
    EXPECT_FALSE(at.poller.snapshot());

    // Readable again, then a second model; then the runtime stops.
    at.server.answer(200, localRuntimeOneModel("llama3.2:3b"));
    ASSERT_TRUE(at.next());
    ASSERT_TRUE(at.poller.snapshot());
    EXPECT_TRUE(at.poller.reason().isEmpty());
    EXPECT_EQ(at.poller.snapshot()->localRuntime->models.first().name, QStringLiteral("llama3.2:3b"));
    at.server.stop();
    at.clock->advance(LocalRuntimePoller::intervalMs);
    ASSERT_TRUE(spinUntil([&] { return !at.poller.snapshot().has_value(); }));
    EXPECT_TRUE(at.poller.reason().isEmpty()) << "a runtime that is not running is not a fault";
    ASSERT_TRUE(spinUntil([&] { return at.clock->work.size() == 1; })) << "it keeps asking";
}

TEST(LocalRuntimePoller, AHeldQuestionNeverHoldsTheMainThread)
{
    PollerAtServer at;
    at.server.answer(200, localRuntimeOneModel());
    at.server.hold = true;
    at.poller.start();
    // The request reached the runtime and waits there; the main thread runs on.
    ASSERT_TRUE(spinUntil([&] { return at.server.asked == 1; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(at.poller.snapshot());
    // A second start or the interval passing asks nothing more meanwhile.
    at.poller.start();
    at.clock->advance(LocalRuntimePoller::intervalMs);
    EXPECT_EQ(at.server.asked, 1);
    at.server.hold = false;
    EXPECT_TRUE(spinUntil([&] { return at.poller.snapshot().has_value(); }));
}

TEST(LocalRuntimePoller, AsksNothingOffThisMachineAndStopsWhenTold)
{
    PollerAtServer at;
    at.server.answer(200, localRuntimeOneModel());
    at.poller.setAddress(QStringLiteral("http://192.0.2.1:11434"));
    EXPECT_TRUE(at.poller.reason().contains(QStringLiteral("this machine only")));
    at.poller.start();
    at.clock->advance(3 * LocalRuntimePoller::intervalMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(at.server.asked, 0);
    EXPECT_FALSE(at.poller.snapshot());

    // Back on loopback: asked at once; an empty address turns it off.
    at.poller.setAddress(at.server.address());
    ASSERT_TRUE(spinUntil([&] { return at.poller.snapshot().has_value(); }));
    at.poller.setAddress(QString());
    EXPECT_FALSE(at.poller.snapshot());
    EXPECT_TRUE(at.poller.reason().isEmpty());
    at.poller.setAddress(at.server.address());
    ASSERT_TRUE(spinUntil([&] { return at.poller.snapshot().has_value(); }));
    at.poller.stop();
    const int asked = at.server.asked;
    at.clock->advance(3 * LocalRuntimePoller::intervalMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(at.server.asked, asked);
}
