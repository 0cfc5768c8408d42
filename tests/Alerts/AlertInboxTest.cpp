/*
 * Passes alert requests between a command side and an app side through files in one folder, and
 * checks what each side leaves behind. The command posts a request, the app claims it, applies it
 * and writes an answer, and the command's settle() waits for that answer or gives up. File names
 * carry the request's ID and stage, and file times decide what is served, in which order, and what
 * is swept. Most tests set those times by hand and replace the waiting with a counter; the last
 * one runs real threads.
 */
#include "AlertTestSupport.h"

#include "Alerts/AlertInbox.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QCryptographicHash>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include "Support/JSONValue.h"
#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <utime.h>

namespace {

// The command side's waiting without real sleeps: each pause moves time on.
struct FakeWaiting {
    double now = 0;
    std::function<void()> onPause;
    // Returns the clock and the pause that settle() uses. Both hold a pointer to this object, so
    // it must outlive the call.
    AlertInbox::Waiting waiting()
    {
        return {[this] { return now; }, [this](double s) {
                    now += s;
                    if (onPause)
                        onPause();
                }};
    }
};

class InboxTest : public ::testing::Test {
protected:
    // Only sets the path. The folder appears with the first post() or writeRaw(), and one test
    // puts a link there instead.
    void SetUp() override { folder = dir.path() + u"/inbox"; }
    QStringList files() const
    {
        // Hidden and system entries are included so that temporary files, pipes and dangling links
        // are seen too. An empty list therefore means an empty folder.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    void age(const QString &name, qint64 seconds) const
    {
        // Moves the file's time back from base, the same moment that now() gives to claim(), so an
        // age comes out exact.
        const qint64 t = base.toSecsSinceEpoch() - seconds;
        struct utimbuf times {time_t(t), time_t(t)};
        ::utime(QFile::encodeName(folder + u'/' + name).constData(), &times);
    }
    void writeRaw(const QString &name, const QByteArray &bytes) const
    {
        QDir().mkpath(folder);
        QFile f(folder + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Ages and claims count from one whole second, so a slow run that
    // crosses a second between them does not shift an age by one.
    const QDateTime base = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    QDateTime now() const { return base; }

    QTemporaryDir dir;
    QString folder;
};

} // namespace

TEST_F(InboxTest, AnsweredRequestLeavesNoFiles)
{
    AlertInbox command(folder), app(folder);
    const QUuid alertID = QUuid::createUuid();
    const AlertRequest request = AlertRequest::forAlert(alertID, AlertAction::setStatus(WatchAlert::Status::acknowledged));
    command.post(request);
    const auto claimed = app.claim(now());
    ASSERT_EQ(claimed.size(), 1);
    EXPECT_EQ(claimed.first().request, request);
    // A claimed request stays on disk under its claimed name until it is answered.
    EXPECT_TRUE(files().contains(AlertInbox::fileName(request.id, AlertInbox::Stage::claimed)));
    WatchAlert alert = makeAlert(u"a.sql"_qs, at(9, 0));
    app.answer(request.id, AlertResponse{alert, std::nullopt, std::nullopt, std::nullopt});

    FakeWaiting wait;
    // The numbers are the wait for a claim, the further wait once claimed, and the pause between
    // looks, in seconds. The answer is already there, so the exact values do not matter here.
    const auto delivery = command.settle(request.id, 5, 2, 0.1, wait.waiting());
    ASSERT_TRUE(std::holds_alternative<AlertInbox::Answered>(delivery));
    EXPECT_EQ(std::get<AlertInbox::Answered>(delivery).response.alert, alert);
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(InboxTest, UnclaimedRequestIsWithdrawnAndClaimedOneEndsNotConfirmed)
{
    AlertInbox command(folder), app(folder);
    const AlertRequest lonely = AlertRequest::forMute(at(12, 0));
    command.post(lonely);
    FakeWaiting wait;
    // Nobody claims the request, so after 5 seconds it is taken back and its file removed. The
    // tolerance allows for one pause too many.
    EXPECT_TRUE(std::holds_alternative<AlertInbox::Withdrawn>(command.settle(lonely.id, 5, 2, 0.1, wait.waiting())));
    EXPECT_NEAR(wait.now, 5, 0.15);
    EXPECT_TRUE(files().isEmpty());

    const AlertRequest taken = AlertRequest::forMute(std::nullopt);
    command.post(taken);
    ASSERT_EQ(app.claim(now()).size(), 1);
    FakeWaiting wait2;
    // Once claimed, the request gets 2 more seconds, 7 in all. It may already have been applied,
    // so the result is NotConfirmed and the request can no longer be withdrawn.
    EXPECT_TRUE(std::holds_alternative<AlertInbox::NotConfirmed>(command.settle(taken.id, 5, 2, 0.1, wait2.waiting())));
    EXPECT_NEAR(wait2.now, 7, 0.25);
    EXPECT_EQ(files(), QStringList{AlertInbox::fileName(taken.id, AlertInbox::Stage::claimed)});
    EXPECT_FALSE(command.withdraw(taken.id));

    // A leftover is swept once it is more than a minute old.
    age(AlertInbox::fileName(taken.id, AlertInbox::Stage::claimed), 61);
    // claim() also cleans the folder, so the leftover goes although there is nothing to claim.
    app.claim(now());
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(InboxTest, StaleUnreadableAndForeignEntries)
{
    AlertInbox command(folder), app(folder);
    const AlertRequest stale = AlertRequest::forMute(at(12, 0));
    const AlertRequest edge = AlertRequest::forMute(at(12, 0));
    command.post(stale);
    command.post(edge);
    // A request is served up to an age of 6 seconds; at 7 it is dropped without an answer.
    age(AlertInbox::fileName(stale.id, AlertInbox::Stage::request), 7);
    age(AlertInbox::fileName(edge.id, AlertInbox::Stage::request), 6);

    const QUuid badID = QUuid::createUuid(), wrongID = QUuid::createUuid();
    writeRaw(AlertInbox::fileName(badID, AlertInbox::Stage::request), "{not json");
    // This content is valid, but the ID inside differs from the one in the file name, so it is
    // treated as unreadable.
    QByteArray other = AlertRequest::forMute(std::nullopt).encode();
    writeRaw(AlertInbox::fileName(wrongID, AlertInbox::Stage::request), other);
    writeRaw(u".0000-temp.tmp"_qs, "x");
    writeRaw(u"notes.txt"_qs, "x");
    writeRaw(u"old.txt"_qs, "x");
    age(u"old.txt"_qs, 61);
    // One byte over the limit is enough for removal, even though the file is new.
    writeRaw(u"big.bin"_qs, QByteArray(AlertInbox::largestFile + 1, 'x'));
    // Opening a pipe to read would block until something writes to it, so it has to be removed
    // without being opened.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + u"/pipe").constData(), 0600), 0);
    // The link's target is created just after it, so the last check can show that removal does not
    // follow the link.
    ASSERT_TRUE(QFile::link(dir.path() + u"/outside", folder + u"/link"));
    QFile outside(dir.path() + u"/outside");
    outside.open(QIODevice::WriteOnly);
    outside.close();
    ASSERT_TRUE(QDir().mkpath(folder + u"/sub"));

    const auto claimed = app.claim(now());
    ASSERT_EQ(claimed.size(), 1);
    EXPECT_EQ(claimed.first().request.id, edge.id) << "age exactly 6 s is still served";
    for (const QUuid &id : {badID, wrongID}) {
        // An unreadable request is answered with an error, so its sender need not wait until the
        // time runs out.
        const auto response = command.takeResponse(id);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->error, AlertInbox::unreadable);
    }
    QStringList left = files();
    left.sort();
    // What stays is the claimed request, the two young stray files and the subfolder. The old,
    // oversized and special entries are gone.
    EXPECT_EQ(left, (QStringList{u".0000-temp.tmp"_qs, AlertInbox::fileName(edge.id, AlertInbox::Stage::claimed),
                                 u"notes.txt"_qs, u"sub"_qs}));
    EXPECT_TRUE(QFile::exists(dir.path() + u"/outside")) << "a link goes, never its target";
}

TEST_F(InboxTest, LinkedFolderIsRefusedAndClaimsComeOldestFirst)
{
    const QString real = dir.path() + u"/real";
    QDir().mkpath(real);
    // The inbox path is itself a link here. post() refuses it with an error, while claim() just
    // finds nothing.
    ASSERT_TRUE(QFile::link(real, folder));
    AlertInbox linked(folder);
    EXPECT_THROW(linked.post(AlertRequest::forMute(std::nullopt)), QuenlarkError);
    EXPECT_TRUE(linked.claim(now()).isEmpty());
    // Removes the link and not its target, which frees the path for a real folder.
    QFile::remove(folder);

    AlertInbox inbox(folder);
    QList<QUuid> ids;
    for (int i = 0; i < 3; ++i) {
        const AlertRequest r = AlertRequest::forMute(std::nullopt);
        inbox.post(r);
        ids.append(r.id);
        // The ages are 3, 2 and 1 seconds, so the order must come from the file times and not from
        // the random IDs in the names.
        age(AlertInbox::fileName(r.id, AlertInbox::Stage::request), 3 - i);
    }
    const auto claimed = inbox.claim(now());
    ASSERT_EQ(claimed.size(), 3);
    EXPECT_EQ(claimed[0].request.id, ids[0]);
    EXPECT_EQ(claimed[2].request.id, ids[2]);

    const AlertRequest again = AlertRequest::forMute(std::nullopt);
    inbox.post(again);
    EXPECT_TRUE(inbox.withdraw(again.id));
    // The file is already gone, so a second withdrawal reports false.
    EXPECT_FALSE(inbox.withdraw(again.id));
}

TEST(AlertRequest, IdsAndJSONForms)
{
    const QUuid alert = QUuid::fromString(u"6B1F0D4A-3C2E-4F5A-9B8C-7D6E5F4A3B2C");
    const auto note = AlertRequest::forAlert(alert, AlertAction::addNote(u"hi"_qs));
    // A note's ID is computed from the alert and the text, so sending the same note twice gives
    // the same request. Other text gives another ID, and an unsnooze gets a new one each time.
    EXPECT_EQ(note.id, AlertRequest::forAlert(alert, AlertAction::addNote(u"hi"_qs)).id);
    EXPECT_NE(note.id, AlertRequest::forAlert(alert, AlertAction::addNote(u"ho"_qs)).id);
    EXPECT_NE(AlertRequest::forAlert(alert, AlertAction::unsnooze()).id,
              AlertRequest::forAlert(alert, AlertAction::unsnooze()).id);
    // The note id is the first half of the seed's SHA-256, read as a UUID.
    const QByteArray seed = (u"6B1F0D4A-3C2E-4F5A-9B8C-7D6E5F4A3B2C"_qs + QChar(0x1F) + u"note"_qs + QChar(0x1F) + u"hi"_qs).toUtf8();
    // The hash has 32 bytes, of which the first 16 become the UUID. The U+001F separators keep the
    // parts of the seed apart.
    EXPECT_EQ(note.id.toRfc4122(), QCryptographicHash::hash(seed, QCryptographicHash::Sha256).left(16));

    EXPECT_EQ(AlertRequest::forMute(std::nullopt).encode().contains(R"("change":{"mute":{}})"), true);
    const QByteArray encoded = note.encode();
    EXPECT_TRUE(encoded.contains(R"("action":{"note":{"_0":"hi"}})"));
    EXPECT_TRUE(encoded.contains(R"("alertID":"6B1F0D4A-3C2E-4F5A-9B8C-7D6E5F4A3B2C")"));
    EXPECT_EQ(AlertRequest::decode(encoded), note);

    const QString id = uuidText(QUuid::createUuid());
    // A flat form with the action and alert ID at the top level is read as well, and gives the
    // same kind of change.
    const QByteArray flat = (u"{\"action\":{\"unsnooze\":{}},\"alertID\":\"6B1F0D4A-3C2E-4F5A-9B8C-7D6E5F4A3B2C\",\"id\":\""_qs + id + u"\"}"_qs).toUtf8();
    const auto decoded = AlertRequest::decode(flat);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::get<AlertRequest::AlertChange>(decoded->change).action, AlertAction::unsnooze());
    // A change must hold exactly one kind, so both at once and neither are refused.
    for (const char *change : {R"({"alert":{"_0":"6B1F0D4A-3C2E-4F5A-9B8C-7D6E5F4A3B2C","_1":{"unsnooze":{}}},"mute":{}})", "{}"}) {
        const QByteArray both = (u"{\"change\":"_qs + QString::fromLatin1(change) + u",\"id\":\""_qs + id + u"\"}"_qs).toUtf8();
        EXPECT_FALSE(AlertRequest::decode(both)) << change;
    }
    // The same holds for actions: none, two at once, a snooze without its time, and an array in
    // place of an object all throw.
    for (const char *action : {R"({})", R"({"note":{"_0":"a"},"status":{"_0":"new"}})", R"({"snooze":{}})", R"({"unsnooze":[]})"}) {
        const auto value = JSONValue::parse(QByteArray(action));
        EXPECT_ANY_THROW(JsonReader(*value).decode<AlertAction>()) << action;
    }
}

TEST(AlertResponse, LargeAlertIsAnsweredWithoutRowsAndLongNoteIsRefused)
{
    QList<NewRow> rows;
    // The texts alone come to 200 × 364 = 72,800 characters. The encoded answer has to stay within
    // the file limit, so it drops the rows but keeps the alert's ID and its count of 200.
    for (int i = 0; i < 200; ++i)
        rows.append(row(QString(64, u'a'), QString(200, u't'), {{u"NAME"_qs, QString(100, u'v')}}));
    WatchAlert big = makeAlert(u"big.sql"_qs, at(9, 0), 200, AlertRule::newRows(), rows);
    const QByteArray bytes = AlertResponse{big, std::nullopt, std::nullopt, std::nullopt}.encode();
    EXPECT_LE(bytes.size(), AlertInbox::largestFile);
    const auto decoded = AlertResponse::decode(bytes);
    ASSERT_TRUE(decoded && decoded->alert);
    EXPECT_EQ(decoded->alert->id, big.id);
    EXPECT_EQ(decoded->alert->entered, 200);

    QTemporaryDir dir;
    AlertInbox inbox(dir.path() + u"/inbox");
    try {
        inbox.post(AlertRequest::forAlert(big.id, AlertAction::addNote(QString(70000, u'n'))));
        FAIL();
    } catch (const QuenlarkError &e) {
        EXPECT_TRUE(e.message().startsWith(u"The note is too long")) << e.message().toStdString();
    }
    // The note is refused before anything is written, so not even a hidden temporary file remains.
    EXPECT_TRUE(QDir(dir.path() + u"/inbox").entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(AppliedRequests, RemembersFiveMinutes)
{
    AppliedRequests applied;
    const QUuid id = QUuid::createUuid();
    applied.insert(id, at(9, 0));
    // Exactly five minutes is still remembered, and one second more is not.
    EXPECT_TRUE(applied.contains(id, at(9, 5, 0)));
    EXPECT_FALSE(applied.contains(id, at(9, 5, 1)));
    applied.insert(QUuid::createUuid(), at(9, 5, 1));
    // The insert at 9:05:01 dropped the expired ID for good, so asking with an earlier time does
    // not bring it back.
    EXPECT_FALSE(applied.contains(id, at(9, 0)));
}

TEST_F(InboxTest, TwentyConcurrentPostersAreEachAppliedOnce)
{
    AlertInbox app(folder);
    std::atomic<bool> stop = false;
    // Only the server thread touches this until it is joined, so it needs no lock.
    QHash<QUuid, int> applied;
    std::thread server([&] {
        while (!stop) {
            // Real time is used here because the posted files get real file times.
            for (const auto &claimed : app.claim(QDateTime::currentDateTimeUtc())) {
                ++applied[claimed.request.id];
                app.answer(claimed.request.id, AlertResponse{std::nullopt, std::nullopt, std::nullopt, std::nullopt});
            }
            QThread::msleep(20);
        }
    });
    std::atomic<int> answered = 0;
    std::vector<std::thread> posters;
    QList<QUuid> ids;
    for (int i = 0; i < 20; ++i) {
        const AlertRequest request = AlertRequest::forMute(at(12, i));
        ids.append(request.id);
        // The request is copied, as the loop variable is gone before the thread ends. Each poster
        // opens its own AlertInbox on the shared folder.
        posters.emplace_back([&, request] {
            const auto delivery = AlertInbox(folder).deliver(request, 5, 2, 0.01);
            if (std::holds_alternative<AlertInbox::Answered>(delivery))
                ++answered;
        });
    }
    for (auto &t : posters)
        t.join();
    // The server may stop only after all posters are done, or late requests would go unclaimed. It
    // is joined before the counts are read.
    stop = true;
    server.join();
    EXPECT_EQ(answered.load(), 20);
    // Twenty different IDs, each counted once below, show that no request was lost or claimed
    // twice.
    EXPECT_EQ(applied.size(), 20);
    for (const QUuid &id : ids)
        EXPECT_EQ(applied.value(id), 1);
}
