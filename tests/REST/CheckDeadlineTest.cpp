// One deadline for every request of a check, and cancellation that stops a
// transfer between requests and inside one, against a real TLS server.

#include "AcmeService.h"
#include "HostedServiceFixture.h"
#include "REST/Paging.h"
#include "Transports/CheckDeadline.h"
#include "Support/URLError.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Holds slow handlers until their time is up or the test ends, so a fixture
// never waits out a sleeping handler when it stops.
class Gate {
public:
    // Covers the early exits too: a failed ASSERT or a thrown error still releases handlers that
    // are blocked in wait.
    ~Gate() { open(); }
    void open()
    {
        // The flag changes under the same mutex that wait holds while testing it, so a handler
        // cannot see it false and then miss the notification.
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Waits `time` unless opened first.
    void wait(std::chrono::milliseconds time)
    {
        std::unique_lock lock(m_mutex);
        // The predicate keeps a spurious wakeup from ending the wait early, and makes a wait on an
        // already open gate return at once. A time of 0 ms does not block.
        m_changed.wait_for(lock, time, [&] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

using Seconds = std::chrono::duration<double>;

Seconds since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::steady_clock::now() - start;
}

struct SlowService {
    WebTest::HostedServiceFixture service{u"api.acme.test"_s};
    Gate gate; // declared after the fixture: opened before it stops
    // Raised on a server thread and polled by a test thread, hence atomic. It goes up before the
    // wait, so it also counts a request whose answer is still being held.
    std::atomic<int> started{0};

    // Ten pages, each answered after `delay`, each linking to the next.
    explicit SlowService(std::chrono::milliseconds delay)
    {
        service.routes().Get("/items", [this, delay](const httplib::Request &request, httplib::Response &response) {
            ++started;
            gate.wait(delay);
            // A request without the parameter is page 1. Page 10 gets no Link header, and that
            // absence is what ends the list.
            const int page = request.has_param("page") ? std::stoi(request.get_param_value("page")) : 1;
            if (page < 10)
                response.set_header("Link", "<https://api.acme.test/items?page=" + std::to_string(page + 1)
                                                + ">; rel=\"next\"");
            response.set_content(R"([{"item_id":")" + std::to_string(page) + R"("}])", "application/json");
        });
        // The route is in place before the server starts, so no request can arrive ahead of its
        // handler.
        service.start();
    }

    AcmeClient client() const
    {
        return AcmeClient(QUrl(u"https://api.acme.test"_s), {}, {}, service.fetcher(30));
    }

    Paging::Pages<AcmeItem> readAll(const AcmeClient &client) const
    {
        using Page = QList<AcmeItem>;
        // The cap of 10 equals the number of pages served, so a full read still counts as
        // complete: page 10 names no next page for the cap to cut off.
        return Paging::collect<AcmeItem, Page>(
            client.url(u"items"_s), [&](const QUrl &url) { return client.get(url, std::nullopt); },
            [](const HTTPReply &reply) { return AcmeClient::decode<Page>(reply); }, [](Page &page) { return page; },
            Paging::byLink<Page>(client.base(), AcmeError::service()), 10);
    }
};

TEST(CheckDeadline, EndsASlowTenPageCheckAtItsDeadline)
{
    SlowService slow(2000ms);
    const AcmeClient client = slow.client();
    const auto start = std::chrono::steady_clock::now();
    try {
        // Page 1 answers at about 2 s and page 2 would answer at about 4 s, so a 3 s budget runs
        // out in the middle of the second transfer.
        CheckScope check(3000ms);
        slow.readAll(client);
        FAIL() << "the check ran past its deadline";
    } catch (const URLError &error) {
        EXPECT_EQ(error.code(), URLError::Code::timedOut);
        // The check's budget ended it, not the host: the sentence says so.
        EXPECT_EQ(error.message(), u"The check ran out of its 3-second budget after 1 page."_s);
        EXPECT_EQ(error.checkCategory(), CheckErrorCategory::timeout);
    }
    const Seconds took = since(start);
    // The lower bound leaves 0.1 s of slack for timers. The upper bound is the moment page 2 would
    // have answered by itself, so passing it would mean the transfer was not cut short.
    EXPECT_GE(took.count(), 2.9);
    EXPECT_LT(took.count(), 4.0);
    // The first page came; the second was cut off at the deadline.
    EXPECT_EQ(slow.service.server().requestCount(), 1u);
}

TEST(CheckDeadline, AnEngineCheckKeepsThePagesReadWhenItsBudgetEndsAList)
{
    SlowService slow(1500ms);
    const AcmeClient client = slow.client();
    // Page 1 is in at about 1.5 s and page 2 is due at 3 s, so 2.5 s falls between them. The note
    // below gives this budget in whole seconds, as 3.
    auto deadline = std::make_shared<CheckDeadline>(2500ms);
    // With this set, running out of budget returns the pages read so far and leaves a note on the
    // deadline, where the test above gets a thrown URLError.
    deadline->setKeepsPartialPages(true);
    CheckScope check(deadline);
    const Paging::Pages<AcmeItem> pages = slow.readAll(client);
    EXPECT_EQ(pages.items.size(), 1);
    EXPECT_FALSE(pages.complete);
    EXPECT_EQ(deadline->notes(), QStringList{u"The check ran out of its 3-second budget after 1 page."_s});
}

TEST(CheckDeadline, AnInnerScopeOfNoBudgetIsTheSameCheck)
{
    // The budget must be larger than the default one. If the inner scope started a check of its
    // own with the default, its remaining time could not exceed that default and the comparison
    // below would fail.
    CheckScope outer(180'000ms);
    {
        CheckScope inner;
        EXPECT_EQ(inner.deadline(), outer.deadline());
        EXPECT_GT(CheckScope::current()->remaining, CheckDeadline::defaultBudget);
    }
    // The inner scope has closed, so the outer check is current again and the page must be counted
    // on its deadline.
    CheckScope::notePage();
    EXPECT_EQ(outer.deadline()->pages(), 1);
}

TEST(CheckDeadline, AnExpiredCheckSendsNothingMore)
{
    SlowService slow(0ms);
    const AcmeClient client = slow.client();
    CheckScope check(0ms);
    // The budget is spent before the call, so get has to throw before anything reaches the server.
    // The request count of 0 proves that.
    EXPECT_THROW(client.get(client.url(u"items"_s), std::nullopt), URLError);
    EXPECT_EQ(slow.service.server().requestCount(), 0u);
}

TEST(CheckDeadline, AnInnerScopeKeepsTheOuterDeadlineAndCancellation)
{
    EXPECT_FALSE(CheckScope::current());
    CheckScope outer(1000ms);
    {
        // A longer inner budget must not extend the check: with 60 s asked for inside 1 s, the
        // remaining time stays at or below 1 s.
        CheckScope inner(60000ms);
        // Fatal on failure, because the lines below dereference the result.
        ASSERT_TRUE(CheckScope::current());
        EXPECT_LE(CheckScope::current()->remaining, 1000ms);
        EXPECT_FALSE(CheckScope::current()->cancelled);
        outer.deadline()->cancel();
        EXPECT_TRUE(CheckScope::current()->cancelled);
    }
    EXPECT_TRUE(CheckScope::current()->cancelled);
}

TEST(CheckDeadline, CancellingEndsATransferWithinASecond)
{
    // The handler would hold its answer for 20 s and the budget is 60 s, so only the cancellation
    // can end the read within the second allowed below.
    SlowService slow(20000ms);
    const AcmeClient client = slow.client();
    auto deadline = std::make_shared<CheckDeadline>(60000ms);
    // Written by the worker thread and read here only after join, so neither this nor the end time
    // needs a lock.
    std::optional<URLError> failure;
    std::chrono::steady_clock::time_point ended;
    std::thread check([&] {
        // The scope opens on the thread that reads, while the test thread keeps the shared
        // deadline to cancel it from outside.
        CheckScope scope(deadline);
        try {
            slow.readAll(client);
        } catch (const URLError &error) {
            failure = error;
        }
        ended = std::chrono::steady_clock::now();
    });
    // Cancel once the request is waiting for its answer.
    for (int i = 0; i < 500 && slow.started == 0; ++i)
        std::this_thread::sleep_for(10ms);
    // Polling stops when the handler is entered or after about 5 s (500 times 10 ms). The extra
    // pause lets the client settle into waiting for the reply, so the cancel lands inside a
    // transfer.
    std::this_thread::sleep_for(200ms);
    const auto cancelled = std::chrono::steady_clock::now();
    deadline->cancel();
    check.join();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), URLError::Code::cancelled);
    EXPECT_EQ(failure->message(), u"The connection to api.acme.test was cancelled."_s);
    EXPECT_LT(Seconds(ended - cancelled).count(), 1.0);
}

TEST(CheckDeadline, ACancelledCheckSendsNoFurtherRequest)
{
    SlowService slow(0ms);
    const AcmeClient client = slow.client();
    CheckScope check(60000ms);
    // Cancelled with nearly the whole budget left, so the error must carry the cancelled code and
    // not timedOut.
    check.deadline()->cancel();
    try {
        client.get(client.url(u"items"_s), std::nullopt);
        FAIL();
    } catch (const URLError &error) {
        EXPECT_EQ(error.code(), URLError::Code::cancelled);
    }
    EXPECT_EQ(slow.service.server().requestCount(), 0u);
}

TEST(CheckDeadline, AFastCheckIsUntouched)
{
    SlowService slow(0ms);
    const AcmeClient client = slow.client();
    CheckScope check(30000ms);
    const auto pages = slow.readAll(client);
    // Each page holds one record, so ten items means that every page was read.
    EXPECT_EQ(pages.items.size(), 10);
    EXPECT_TRUE(pages.complete);
}

} // namespace
