// Sentry alert rows as items (no request), the live details of an issue and a
// release against Sentry's host on loopback, and an event's body.

#include "SentryFixture.h"
#include "Services/Sentry/SentryItems.h"
#include "Services/Sentry/SentryProvider.h"
#include "Connectors/Secrets.h"
#include "Support/URLError.h"

#include <QtCore/QTemporaryDir>

#include <thread>

#include <gtest/gtest.h>

namespace SentryItemsTests {

using namespace Qt::StringLiterals;
using SentryTest::Fixture;
using Tone = ItemDetail::Tone;

namespace {

// Short counts are cut, not rounded, so an item does not claim more than was counted: 9999 gives
// 9.9k, 1250000 gives 1.2M and 999999 stays 999k. One decimal shows below ten of a unit and is
// dropped when it is zero, so 1050 reads 1k. Exactly 1 takes the singular; 0 and negative counts
// take the plural.
TEST(SentryItems, CountsInShortForm)
{
    const std::vector<std::pair<qint64, QString>> cases{
        {1, u"1 event"_s},         {0, u"0 events"_s},         {999, u"999 events"_s},     {1000, u"1k events"_s},
        {1050, u"1k events"_s},    {1500, u"1.5k events"_s},   {9999, u"9.9k events"_s},   {10000, u"10k events"_s},
        {999999, u"999k events"_s}, {1000000, u"1M events"_s}, {1250000, u"1.2M events"_s}, {25000000, u"25M events"_s},
        {-3, u"-3 events"_s}};
    for (const auto &[count, text] : cases)
        EXPECT_EQ(SentryItems::count(count, u"event"_s), text) << count;
}

// The table fixes which field wins when several speak. A regressed substatus beats the status
// resolved, but resolved beats an uptime failure type, which otherwise reads Down. The level
// colours a state that has no strong tone of its own, as New with warning does.
TEST(SentryItems, StatesAndTones)
{
    struct Case {
        // The cases below fill these by position, so a reordering here would silently swap
        // meanings between four members of the same type.
        std::optional<QString> status, substatus, type, level;
        // Empty when the issue has no status to show; the level can still set the tone, as the
        // FATAL case does, whatever its letter case.
        std::optional<QString> state;
        Tone tone;
    };
    const std::vector<Case> cases{
        {u"unresolved"_s, u"regressed"_s, {}, {}, u"Regressed"_s, Tone::failed},
        {u"resolved"_s, u"regressed"_s, {}, {}, u"Regressed"_s, Tone::failed},
        {u"Resolved"_s, {}, {}, {}, u"Resolved"_s, Tone::success},
        {u"ignored"_s, {}, {}, {}, u"Archived"_s, Tone::neutral},
        {u"unresolved"_s, u"archived_until_escalating"_s, {}, {}, u"Archived"_s, Tone::neutral},
        {u"unresolved"_s, {}, u"uptime_domain_failure"_s, {}, u"Down"_s, Tone::failed},
        {u"resolved"_s, {}, u"uptime_domain_failure"_s, {}, u"Resolved"_s, Tone::success},
        {u"unresolved"_s, u"escalating"_s, {}, {}, u"Escalating"_s, Tone::failed},
        {u"unresolved"_s, u"new"_s, {}, u"warning"_s, u"New"_s, Tone::warning},
        {u"unresolved"_s, {}, {}, u"info"_s, u"Unresolved"_s, Tone::open},
        {{}, {}, {}, u"FATAL"_s, std::nullopt, Tone::failed},
    };
    for (const Case &c : cases) {
        SentryItems::Issue issue;
        issue.shortID = u"X-1"_s;
        issue.status = c.status;
        issue.substatus = c.substatus;
        issue.type = c.type;
        issue.level = c.level;
        const auto [state, tone] = SentryItems::state(issue);
        EXPECT_EQ(state, c.state) << c.status.value_or(u"-"_s).toStdString() << c.substatus.value_or(u"-"_s).toStdString();
        EXPECT_EQ(tone, c.tone);
    }
}

// Rows are turned into items without a server here, so what is expected must come from the row's
// own fields or from a fallback.
TEST(SentryItems, BuildsItemsFromRowsAlone)
{
    // The short id alone is enough for an item: it then serves as the title too, and everything
    // optional stays empty.
    const SavedFieldValues bare{{u"SHORT_ID"_s, u"API-1"_s}};
    const auto item = SentryItems::Issue::fromRow(SavedFields(bare));
    // The test stops here if there is no item, because the next line dereferences it.
    ASSERT_TRUE(item);
    const ItemDetail only = SentryItems::issue(*item, u"sentry.issues"_s);
    EXPECT_EQ(only.reference, u"API-1"_s);
    EXPECT_EQ(only.title, u"API-1"_s);
    EXPECT_TRUE(only.labels.isEmpty() && only.facts.isEmpty() && only.assignees.isEmpty() && !only.date);

    // The values are deliberately untidy. The level is lower-cased, the category's hyphen and
    // underscore become spaces, and "+7" is read as 7, while "12k" is not a whole number and so
    // yields no users fact.
    SavedFieldValues row{{u"SHORT_ID"_s, u"API-2"_s}, {u"TITLE"_s, u"Boom"_s},        {u"LEVEL"_s, u"Error"_s},
                         {u"CATEGORY"_s, u"cron-monitor_check"_s}, {u"EVENTS"_s, u"+7"_s}, {u"USERS"_s, u"12k"_s},
                         {u"PROJECT"_s, u"api"_s}, {u"CULPRIT"_s, u"main.js"_s},   {u"URL"_s, u"https://acme.sentry.io/issues/2/"_s},
                         {u"LAST_SEEN"_s, u"1715338800"_s}};
    // The row names no assignee, and under the sentry.assigned kind that shows as Suggested, both
    // as a fact and in the glance.
    const ItemDetail assigned = *SentryProvider::kinds().item(SavedFields(row), u"sentry.assigned"_s);
    QStringList labels;
    for (const auto &label : assigned.labels)
        labels.append(label.name);
    EXPECT_EQ(labels, (QStringList{u"error"_s, u"Cron monitor check"_s}));
    QStringList facts;
    for (const auto &fact : assigned.facts)
        facts.append(fact.label + u"="_s + fact.value);
    EXPECT_EQ(facts, (QStringList{u"Project=api"_s, u"Events=7"_s, u"Culprit=main.js"_s, u"Assigned=Suggested"_s}));
    EXPECT_EQ(assigned.glance, (QStringList{u"error"_s, u"7 events"_s, u"Suggested"_s}));
    // LAST_SEEN holds seconds since the epoch in UTC; 1715338800 is 2024-05-10 11:00.
    EXPECT_EQ(assigned.date, QDateTime::fromSecsSinceEpoch(1715338800, QTimeZone::utc()));
    EXPECT_FALSE(assigned.isLive);

    // The same row is changed in place, so its level and category are still set; the uptime type
    // must replace both labels with the single label Uptime. With no status in the row, the type
    // alone makes the state Down.
    row[u"TYPE"_s] = u"uptime_domain_failure"_s;
    row[u"EVENTS"_s] = u"3"_s;
    const ItemDetail uptime = *SentryProvider::kinds().item(SavedFields(row), u"sentry.outages"_s);
    ASSERT_EQ(uptime.labels.size(), 1);
    EXPECT_EQ(uptime.labels[0].name, u"Uptime"_s);
    EXPECT_EQ(uptime.glance, (QStringList{u"Uptime"_s, u"3 events"_s}));
    EXPECT_EQ(uptime.state, u"Down"_s);

    // With no project in the row the reference falls back to the word Release, and a release date
    // is enough for the successful Released state.
    const ItemDetail release = *SentryProvider::kinds().item(
        SavedFields({{u"VERSION"_s, u"2.0"_s}, {u"RELEASED"_s, u"1715216400"_s}}), u"sentry.releases"_s);
    EXPECT_EQ(release.reference, u"Release"_s);
    EXPECT_EQ(release.state, u"Released"_s);
    EXPECT_EQ(release.tone, Tone::success);
    EXPECT_TRUE(release.facts.isEmpty() && release.glance.isEmpty());
    // A release cannot be identified without its version, so there is no item. The next check
    // passes a full row under an unknown kind, which gives none either.
    EXPECT_FALSE(SentryProvider::kinds().item(SavedFields({{u"URL"_s, u"x"_s}}), u"sentry.releases"_s));
    EXPECT_FALSE(SentryProvider::kinds().item(SavedFields(row), u"sentry.other"_s));
}

// Decodes an event as a live answer would be. The default keys matter: names such as lineNo and
// inApp are matched as written, with no conversion from another style. Throws HTTPFetchError if
// the JSON does not fit.
SentryEvent sentryEvent(const QByteArray &json)
{
    return JSONBody::decode<SentryEvent>(json, u"Sentry"_s, JSONKeyDecoding::useDefaultKeys);
}

// The input lists exceptions from the root cause outwards and frames from the outermost call
// inwards; the body reverses both, so the last exception and last frame come first and A follows
// as the cause.
TEST(SentryItems, WritesTheEventsExceptionChainMessageAndTags)
{
    // The second exception has no type and a blank value, so it is headed Exception with no text
    // below. Its three frames are named by file name, module and absolute path in turn. lib.js is
    // not in the app, so it appears just in the full list. The request entry and the event's own
    // message are left out, and a null tag value becomes an empty cell.
    const SentryEvent event = sentryEvent(R"json({
      "message":"ignored when there is an exception",
      "entries":[
        {"type":"request","data":{"url":"x"}},
        {"type":"exception","data":{"values":[
          {"type":"A","value":"first <cause>"},
          {"value":"  ","mechanism":{"handled":false,"type":"generic"},"stacktrace":{"frames":[
            {"filename":"lib.js","lineNo":1},
            {"module":"app.core","lineNo":42,"function":"run","inApp":true,
             "context":[[41,"x"],[42,"  throw a & b;  "],[42,"later"]]},
            {"absPath":"/srv/app.js","function":"main","inApp":true}]}}]}}],
      "tags":[{"key":"environment","value":"production"},{"key":"<k>","value":null}]})json");
    EXPECT_EQ(SentryItems::body(event),
              u"<h4>Exception</h4>\n"
              u"<p><b>Handled</b>: no \u00B7 <b>Mechanism</b>: generic</p>\n"
              u"<pre><code>/srv/app.js in main\napp.core:42 in run</code></pre>\n"
              u"<details><summary>All 3 frames</summary><pre><code>/srv/app.js in main  (in app)\n"
              u"app.core:42 in run  (in app)\nlib.js:1</code></pre></details>\n"
              u"<p><b>Caused by</b></p>\n<h4>A</h4>\n<p>first &lt;cause&gt;</p>\n"
              u"<table><tr><th>environment</th><td>production</td></tr><tr><th>&lt;k&gt;</th><td></td></tr></table>"_s);

    // A context entry pairs a line number with its source. The entry for 42 matches lineNo, so its
    // text is printed under the frame, trimmed, indented by four spaces and escaped. The full list
    // does not repeat it, and its summary has a singular form for one frame.
    const SentryEvent sourced = sentryEvent(R"json({"entries":[{"type":"exception","data":{"values":[
        {"type":"E","stacktrace":{"frames":[{"filename":"a.py","lineNo":42,"inApp":true,
          "context":[[41,"x"],[42,"  throw a & b;  "]]}]}}]}}]})json");
    EXPECT_EQ(SentryItems::body(sourced), u"<h4>E</h4>\n<pre><code>a.py:42\n    throw a &amp; b;</code></pre>\n"
                                          u"<details><summary>The frame</summary><pre><code>a.py:42  (in app)"
                                          u"</code></pre></details>"_s);

    // A frame of the wrong kind loses that entry's exceptions, not the event.
    const SentryEvent broken = sentryEvent(R"json({"entries":[
        {"type":"exception","data":{"values":[{"type":"E","stacktrace":{"frames":[{"lineNo":"7"}]}}]}},
        {"type":"message","data":{"formatted":"Formatted\n\ntext","message":"raw"}}],"message":"own"})json");
    // With the exceptions lost, the message entry is next in line: its formatted text wins over
    // its raw text and over the event's own message, and a blank line separates paragraphs.
    EXPECT_EQ(SentryItems::body(broken), u"<p>Formatted</p>\n<p>text</p>"_s);
    // A blank message and no tags give no body at all rather than an empty one.
    EXPECT_FALSE(SentryItems::body(sentryEvent(R"({"message":"  ","tags":[]})")));
    // Leniency ends at tags: one without a key fails the whole event.
    EXPECT_THROW(sentryEvent(R"({"tags":[{"value":"x"}]})"), HTTPFetchError);
}

// GoogleTest builds a fresh object per test, so routes and recorded requests do not carry over. A
// test must register its routes before start(), which hands them to the server. The organization
// is on the main host while the clients use the EU one, so a link built from the wrong address
// shows up.
class SentryDetailTest : public ::testing::Test {
protected:
    SentryOrganization organization{u"acme"_s, SentryAddress::cloud()};
    Fixture sentry;
};

TEST_F(SentryDetailTest, AnIssueLoadsWithItsLatestEventOrSaysWhyNot)
{
    // The count comes as a string and still reads as 5. The first release shows its short version
    // and the last falls back to its full one, giving 1.0.0 and 1.1.
    sentry.answer("de.sentry.io", "/api/0/organizations/acme/issues/4321/",
                  R"({"id":"4321","shortId":"API-1","title":"Boom","level":"error","culprit":"main.js",
                      "count":"5","numComments":2,"isUnhandled":true,"project":{"slug":"api"},
                      "firstRelease":{"version":"1.0.0+abc","shortVersion":"1.0.0"},"lastRelease":{"version":"1.1"}})");
    sentry.answer("de.sentry.io", "/api/0/organizations/acme/issues/4321/events/latest/",
                  R"({"tags":[{"key":"environment","value":"production"}],"message":"hello"})");
    sentry.answer("de.sentry.io", "/api/0/organizations/acme/issues/55/", R"({"id":"55","issueType":"monitor_check_in_failure"})");
    // A 404 for the latest event must not fail the issue; it becomes a fact saying that the event
    // is no longer stored.
    sentry.answer("de.sentry.io", "/api/0/organizations/acme/issues/55/events/latest/", "{}", 404);
    // A redirect from an issue's address means it was merged. It must be reported to the user, not
    // followed to issue 67.
    sentry.answer("de.sentry.io", "/api/0/organizations/acme/issues/66/", "", 302, {{"Location", "/issues/67/"}});
    sentry.start();
    const SentryClient client = sentry.client(u"https://de.sentry.io"_s);

    const ItemDetail issue = SentryItems::issue(u"4321"_s, u"sentry.issues"_s, client, organization);
    EXPECT_TRUE(issue.isLive);
    QStringList facts;
    for (const auto &fact : issue.facts)
        facts.append(fact.label + u"="_s + fact.value);
    EXPECT_EQ(facts, (QStringList{u"Project=api"_s, u"Events=5"_s, u"Releases=1.0.0 \u00B7 1.1"_s,
                                  u"Environment=production"_s, u"Culprit=main.js"_s}));
    EXPECT_EQ(issue.labels.last().name, u"Unhandled"_s);
    EXPECT_EQ(issue.commentCount, 2);
    // The answer has no permalink, so the link is built from the organization's address, not from
    // the region host that was asked.
    EXPECT_EQ(issue.url, QUrl(u"https://sentry.io/organizations/acme/issues/4321/"_s));
    EXPECT_EQ(issue.bodyHTML, u"<p>hello</p>\n<table><tr><th>environment</th><td>production</td></tr></table>"_s);

    const ItemDetail outage = SentryItems::issue(u"55"_s, u"sentry.outages"_s, client, organization);
    EXPECT_EQ(outage.facts.last().label, u"Latest event"_s);
    EXPECT_EQ(outage.facts.last().value, u"no longer stored"_s);
    EXPECT_FALSE(outage.bodyHTML);

    try {
        SentryItems::issue(u"66"_s, u"sentry.issues"_s, client, organization);
        ADD_FAILURE();
    } catch (const SentryError &error) {
        EXPECT_EQ(error.message(), u"This issue was merged into another one. Open it in Sentry."_s);
    }
}

// A missing event is tolerated, so cancelling during the event request could be mistaken for one
// and yield a partial detail. The cancellation has to come out as an error instead.
TEST_F(SentryDetailTest, ACancelledDetailStaysCancelled)
{
    CheckScope check;
    // The handler runs on a server thread while this one waits for the answer, so it holds its own
    // shared pointer to the deadline.
    const std::shared_ptr<CheckDeadline> deadline = check.deadline();
    sentry.answer("de.sentry.io", "/api/0/organizations/acme/issues/4321/", R"({"id":"4321"})");
    sentry.on("de.sentry.io", "/api/0/organizations/acme/issues/4321/events/latest/",
              [deadline](const httplib::Request &, httplib::Response &res) {
                  // The user closes the item while its event is on the way.
                  deadline->cancel();
                  // Holding the answer back gives the client time to notice the cancellation; an
                  // immediate 500 could arrive first and end the request as an ordinary failure.
                  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                  res.status = 500;
              });
    sentry.start();
    try {
        SentryItems::issue(u"4321"_s, u"sentry.issues"_s, sentry.client(u"https://de.sentry.io"_s), organization);
        ADD_FAILURE() << "the detail was answered with its event dropped";
    } catch (const URLError &error) {
        EXPECT_EQ(error.code(), URLError::Code::cancelled);
    }
}

TEST_F(SentryDetailTest, AReleaseLoadsWithItsDeploysAndRowsAreCheckedFirst)
{
    // The path is a regular expression whose middle matches one component without a slash, so this
    // route cannot also take the deploys address.
    sentry.answer("de.sentry.io", "/api/0/organizations/acme/releases/[^/]+/",
                  R"({"version":"1.0?x=1#f%2F..","shortVersion":"1.0","newGroups":2,"commitCount":4,
                      "dateReleased":"2024-05-09T01:00:00Z","projects":[{"slug":"api"}],
                      "authors":[{"name":"Ada","avatarUrl":"http://x.example/a.png"}],
                      "lastCommit":{"message":"Fix <it>"},"lastDeploy":{"environment":"production"}})");
    sentry.answer("de.sentry.io", "/api/0/organizations/acme/releases/[^/]+/deploys/",
                  R"([{"environment":"production","dateFinished":"2024-05-09T02:00:00Z"},{}])");
    sentry.start();
    // The version is chosen to break careless paths: a bare ? or # would end the path, and %2F
    // would decode to a slash unless its percent sign is encoded as %25.
    const ItemDetail release =
        SentryItems::release(u"1.0?x=1#f%2F.."_s, sentry.client(u"https://de.sentry.io"_s), organization);
    // The version is one path component, encoded once.
    EXPECT_EQ(sentry.targets(), (std::vector<std::string>{
                                    "de.sentry.io /api/0/organizations/acme/releases/1.0%3Fx%3D1%23f%252F../",
                                    "de.sentry.io /api/0/organizations/acme/releases/1.0%3Fx%3D1%23f%252F../deploys/"}));
    EXPECT_EQ(release.title, u"1.0"_s);
    EXPECT_EQ(release.reference, u"api"_s);
    // The title shows the short version, so the full one is kept as the first fact.
    EXPECT_EQ(release.facts.front().label, u"Version"_s);
    // The author stays, but the avatar given by a plain http address is dropped.
    EXPECT_EQ(release.author, (ItemDetail::Person{u"Ada"_s, std::nullopt}));
    EXPECT_EQ(release.labels.front().name, u"production"_s);
    EXPECT_TRUE(release.bodyHTML->startsWith(u"<p>Fix &lt;it&gt;</p>\n<table><tr><th>Environment</th><th>Deployed</th></tr>"_s));
    // The second deploy is an empty object and still gets a row, with both cells blank.
    EXPECT_TRUE(release.bodyHTML->endsWith(u"<tr><td></td><td></td></tr></table>"_s));
    EXPECT_EQ(release.glance, QStringList{u"2 new issues"_s});

    QTemporaryDir home;
    // No connector is added to this store, so the messages below can appear only if the row and
    // kind are checked before a connector is needed.
    const SentryProvider provider(LocalConnectorStore(home.filePath(u"c.json"_s), std::make_shared<MemorySecretStore>()),
                                  sentry.fetcher());
    // A slash in the version, a short id where the numeric id belongs, and an unknown kind are
    // each refused with their own message.
    for (const auto &[kind, row, message] :
         std::vector<std::tuple<QString, SavedFieldValues, QString>>{
             {u"sentry.releases"_s, {{u"VERSION"_s, u"1.0/beta"_s}}, u"This alert's row does not say which Sentry release it is."_s},
             {u"sentry.issues"_s, {{u"ID"_s, u"PROJ-12"_s}}, u"This alert's row does not say which Sentry issue it is."_s},
             {u"sentry.nope"_s, {{u"ID"_s, u"1"_s}}, u"sentry.nope is not a Sentry monitor type this version runs."_s}}) {
        try {
            provider.detail(row, kind, std::nullopt);
            ADD_FAILURE() << kind.toStdString();
        } catch (const SentryError &error) {
            EXPECT_EQ(error.message(), message);
        }
    }
}

} // namespace

} // namespace SentryItemsTests
