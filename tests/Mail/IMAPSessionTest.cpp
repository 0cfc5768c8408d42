// The IMAP session over an in-memory channel, each script read whole and
// byte by byte: greetings, tags, literals, caps, refusals and secrets.

#include "ScriptedIMAPChannel.h"
#include "Services/Mail/IMAPSession.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Qt::StringLiterals;
using MailTest::ScriptedIMAPConnector;
using MailTest::ScriptedIMAPState;

namespace {

// Runs each TEST_P twice, with the server's script handed over whole and then byte by byte, so a
// result must not depend on where reads happen to split. script() builds the shared state, open()
// connects a session to it, and the test keeps its own pointer to inspect sent, closes and
// timeouts afterwards. The answers are written in advance, so the tags in a script must match the
// order in which the test issues its commands.
class IMAPSessionTest : public ::testing::TestWithParam<bool> {
protected:
    std::shared_ptr<ScriptedIMAPState> script(const QByteArray &server)
    {
        auto state = std::make_shared<ScriptedIMAPState>();
        state->script = server;
        state->byteByByte = GetParam();
        return state;
    }
    std::unique_ptr<IMAPSession> open(const std::shared_ptr<ScriptedIMAPState> &state)
    {
        // The connector is gone once this returns, while the session lives on; the shared state is
        // what links the session to the test.
        ScriptedIMAPConnector connector(state);
        return IMAPSession::open(connector, u"imap.gmail.com"_s, 993, 0.2);
    }
    // Returns the IMAPError the body threw, or nothing if it finished. A URLError is not caught
    // here, which is why the tests for silence and closed streams use their own try blocks.
    template <typename F>
    std::optional<IMAPError> imapFailure(F &&body)
    {
        try {
            body();
        } catch (const IMAPError &error) {
            return error;
        }
        return std::nullopt;
    }
};

TEST_P(IMAPSessionTest, Greetings)
{
    EXPECT_NO_THROW(open(script("* OK ready\r\n")));
    EXPECT_NO_THROW(open(script("* PREAUTH welcome back\r\n")));
    // No session is returned on a BYE greeting, so open itself has to close the channel; the count
    // of 1 checks that.
    auto bye = script("* BYE too busy\r\n");
    EXPECT_EQ(imapFailure([&] { open(bye); }), IMAPError::bye(u"too busy"_s));
    EXPECT_EQ(bye->closes, 1);
    // Both an untagged NO and an untagged data line are refused with the same phrase; OK and
    // PREAUTH above are accepted.
    EXPECT_EQ(imapFailure([&] { open(script("* NO go away\r\n")); }), IMAPError::unreadable(u"a greeting that is not OK"_s));
    EXPECT_EQ(imapFailure([&] { open(script("* CAPABILITY IMAP4rev1\r\n")); }),
              IMAPError::unreadable(u"a greeting that is not OK"_s));
}

TEST_P(IMAPSessionTest, CommandsTagsAndAnswers)
{
    // Seven answers for seven commands, C1 to C7, with odd elements mixed in that the session must
    // skip: a list among the capabilities, a mailbox named NIL, a MODSEQ list in a search and a
    // FETCH without a list.
    auto state = script("* OK hi\r\n"
                        "* CAPABILITY IMAP4rev1 x-gm-ext-1 (x)\r\nC1 OK done\r\n"
                        "C2 OK logged in\r\n"
                        "* LIST (\\HasNoChildren \\All) \"/\" \"[Gmail]/All Mail\"\r\n* LIST () \"/\" INBOX\r\n"
                        "* LIST () \"/\" NIL\r\nC3 OK\r\n"
                        "* FLAGS (\\Seen)\r\n* 4 EXISTS\r\n* 1 RECENT\r\nC4 OK [READ-ONLY] EXAMINE done\r\n"
                        "* SEARCH 3 9 3 (MODSEQ 5)\r\n* SEARCH 11\r\nC5 OK\r\n"
                        "* 1 FETCH (UID 3 RFC822.HEADER {12}\r\nSubject: hi\n FLAGS ())\r\n* 2 FETCH (UID 9 X)\r\n"
                        "* 3 FETCH UID\r\nC6 OK\r\n"
                        "* BYE logging out\r\nC7 OK bye\r\n");
    auto session = open(state);
    // Names are upper-cased, so callers can compare without regard to the server's spelling; the
    // (x) list is dropped.
    EXPECT_EQ(session->capability(), (QSet<QString>{u"IMAP4REV1"_s, u"X-GM-EXT-1"_s}));
    session->login(u"ada@example.com"_s, u"pass word"_s);
    const QList<IMAPSession::Mailbox> boxes = session->list();
    // Three LIST lines arrive, but the one whose name is NIL yields no mailbox.
    ASSERT_EQ(boxes.size(), 2);
    // Attributes come back lower-cased, unlike capabilities, while the mailbox name keeps its
    // spelling.
    EXPECT_EQ(boxes[0], (IMAPSession::Mailbox{u"[Gmail]/All Mail"_s, {u"\\hasnochildren"_s, u"\\all"_s}}));
    // The result is the number before EXISTS; the RECENT count of 1 must not replace it.
    EXPECT_EQ(session->examine(u"[Gmail]/All Mail"_s), 4);
    // Both SEARCH lines are joined in order of arrival and the repeated 3 is kept, so a caller
    // that needs unique numbers must remove duplicates itself.
    EXPECT_EQ(session->uidSearch({IMAPArgument::atom(u"UNSEEN"_s)}), (QList<quint64>{3, 9, 3, 11}));
    // The {12} literal is "Subject: hi" plus its line feed, so that line feed must not end the
    // response. The third FETCH line carries an atom where the list belongs and adds no entry.
    const QList<IMAPSession::FetchItems> fetched = session->uidFetch({3, 9}, u"(UID RFC822.HEADER FLAGS)"_s);
    ASSERT_EQ(fetched.size(), 2);
    EXPECT_EQ(fetched[0].value(u"RFC822.HEADER"_s), IMAPValue::string("Subject: hi\n"));
    EXPECT_EQ(fetched[1].value(u"UID"_s).number(), 9u);
    EXPECT_EQ(fetched[1].size(), 1); // the odd last element is left out
    session->logout();
    // With no UIDs the answer is empty and no command goes out, as the sent bytes below end with
    // C7; here it even works after logout.
    EXPECT_EQ(session->uidFetch({}, u"(UID)"_s), QList<IMAPSession::FetchItems>{});
    EXPECT_EQ(state->sent, "C1 CAPABILITY\r\nC2 LOGIN \"ada@example.com\" \"pass word\"\r\nC3 LIST \"\" \"*\"\r\n"
                           "C4 EXAMINE \"[Gmail]/All Mail\"\r\nC5 UID SEARCH UNSEEN\r\n"
                           "C6 UID FETCH 3,9 (UID RFC822.HEADER FLAGS)\r\nC7 LOGOUT\r\n");
    // The 0.2 seconds given to open must reach the channel from its first use.
    EXPECT_EQ(state->timeouts.front(), 0.2);
}

TEST_P(IMAPSessionTest, RefusesWhatCouldChangeTheMailbox)
{
    auto state = script("* OK hi\r\nC1 OK\r\n");
    auto session = open(state);
    EXPECT_EQ(imapFailure([&] { session->run(u"STORE"_s, {}); }), IMAPError::notReadOnly(u"STORE"_s));
    EXPECT_EQ(imapFailure([&] { session->run(u"SELECT"_s, {IMAPArgument::string(u"INBOX"_s)}); }),
              IMAPError::notReadOnly(u"SELECT"_s));
    // The check ignores letter case. Fetching BODY[ sets the \Seen flag on the server, while
    // BODY.PEEK[ leaves it alone.
    EXPECT_EQ(imapFailure([&] { session->uidFetch({1}, u"(body[TEXT])"_s); }),
              IMAPError::notReadOnly(u"BODY[ without .PEEK"_s));
    // The refusals happen before any byte is written. They use up no tag either: the first command
    // that passes is still C1.
    EXPECT_TRUE(state->sent.isEmpty());
    EXPECT_NO_THROW(session->uidFetch({1}, u"(BODY.PEEK[TEXT])"_s));
    EXPECT_EQ(state->sent, "C1 UID FETCH 1 (BODY.PEEK[TEXT])\r\n");
}

TEST_P(IMAPSessionTest, SearchesWithACharsetAndALiteral)
{
    // The bytes of the literal may go out after the server's "+" line and not before, so the
    // script places that line ahead of the results.
    auto state = script("* OK hi\r\n+ go on\r\n* SEARCH 5\r\nC1 OK\r\nC2 OK\r\n");
    auto session = open(state);
    EXPECT_EQ(session->uidSearch({IMAPArgument::atom(u"SUBJECT"_s), IMAPArgument::string(u"Entw\u00FCrfe"_s)}),
              QList<quint64>{5});
    // The charset is announced because the text is not ASCII; the plain search that follows goes
    // out without it.
    EXPECT_EQ(state->sent, "C1 UID SEARCH CHARSET UTF-8 SUBJECT {9}\r\nEntw\xC3\xBCrfe\r\n");
    session->uidSearch({IMAPArgument::atom(u"SUBJECT"_s), IMAPArgument::string(u"plain"_s)});
    EXPECT_TRUE(state->sent.endsWith("C2 UID SEARCH SUBJECT \"plain\"\r\n"));

    // A NO in place of the "+" ends the command at once. The bracketed code is reported apart from
    // the text.
    auto refused = script("* OK hi\r\nC1 NO [BADCHARSET] not here\r\n");
    auto other = open(refused);
    EXPECT_EQ(imapFailure([&] { other->uidSearch({IMAPArgument::string(u"\u00E9"_s)}); }),
              IMAPError::no(u"UID SEARCH"_s, u"BADCHARSET"_s, u"not here"_s));
    EXPECT_FALSE(refused->sent.contains("\xC3\xA9")); // the literal never went out
}

TEST_P(IMAPSessionTest, FailuresInTheMiddle)
{
    // The password the server echoes is blanked.
    auto echo = script("* OK hi\r\nC1 NO [AUTHENTICATIONFAILED] bad login for s3cret!pw\r\n");
    // The nine-character password turns into four bullets, so its length does not show either.
    EXPECT_EQ(imapFailure([&] { open(echo)->login(u"ada"_s, u"s3cret!pw"_s); }),
              IMAPError::no(u"LOGIN"_s, u"AUTHENTICATIONFAILED"_s, u"bad login for \u2022\u2022\u2022\u2022"_s));
    // The BYE arrives after one FETCH line and before the tagged OK: the call must throw and not
    // return the partial result. The echo is blanked although login finished a command earlier, so
    // the session has to remember the password beyond login.
    auto mid = script("* OK hi\r\nC1 OK\r\n* 1 FETCH (UID 1)\r\n* BYE shutting down, s3cret!pw\r\nC2 OK\r\n");
    auto s2 = open(mid);
    s2->login(u"a"_s, u"s3cret!pw"_s);
    EXPECT_EQ(imapFailure([&] { s2->uidFetch({1}, u"(UID)"_s); }), IMAPError::bye(u"shutting down, \u2022\u2022\u2022\u2022"_s));
    // The command went out as C1, so an answer tagged C9 cannot belong to it.
    auto wrongTag = script("* OK hi\r\nC9 OK\r\n");
    EXPECT_EQ(imapFailure([&] { open(wrongTag)->capability(); }), IMAPError::unreadable(u"a response to another command"_s));
    auto bad = script("* OK hi\r\nC1 BAD what\r\n");
    EXPECT_EQ(imapFailure([&] { open(bad)->capability(); }), IMAPError::bad(u"CAPABILITY"_s, u"what"_s));
    // An unsolicited EXISTS is collected and does no harm.
    auto unsolicited = script("* OK hi\r\n* 7 EXISTS\r\n* CAPABILITY IMAP4rev1\r\nC1 OK\r\n");
    EXPECT_EQ(open(unsolicited)->capability(), QSet<QString>{u"IMAP4REV1"_s});
}

TEST_P(IMAPSessionTest, SilenceAndClosedStreams)
{
    // The script ends after the greeting, so the channel runs into its timeout. That surfaces as a
    // URLError, not as an IMAPError.
    auto silent = script("* OK hi\r\n");
    auto session = open(silent);
    try {
        session->capability();
        // Without this, a call that returned normally would pass the test unnoticed.
        FAIL();
    } catch (const URLError &error) {
        EXPECT_EQ(error.code(), URLError::Code::timedOut);
    }
    // The session closed the channel itself after the timeout; this is read before the explicit
    // close below.
    EXPECT_EQ(silent->closes, 1);
    session->close(); // again: harmless
    auto closed = script("* OK hi\r\n");
    // Turns the end of the script into a closed stream instead of silence, which must give a
    // different error code.
    closed->closeAtEnd = true;
    try {
        open(closed)->capability();
        FAIL();
    } catch (const URLError &error) {
        EXPECT_EQ(error.code(), URLError::Code::networkConnectionLost);
    }
}

TEST_P(IMAPSessionTest, LiteralSizesThatCannotBeRead)
{
    auto huge = script("* OK hi\r\n* X {99999999999999999999}\r\n");
    EXPECT_EQ(imapFailure([&] { open(huge)->capability(); }), IMAPError::unreadable(u"a malformed literal"_s));
    // This size is the largest signed 64-bit value, so it parses and is then measured against the
    // cap. Adding the bytes already read would overflow, and a wrapped negative sum would slip
    // under the limit.
    auto wrap = script("* OK hi\r\n* X {9223372036854775807}\r\n");
    EXPECT_EQ(imapFailure([&] { open(wrap)->capability(); }), IMAPError::unreadable(u"a response over 32 MB"_s));
    auto negative = script("* OK hi\r\n* X {-1}\r\nC1 OK\r\n");
    EXPECT_EQ(imapFailure([&] { open(negative)->capability(); }), IMAPError::unreadable(u"a malformed literal"_s));
}

// The parameter is byteByByte: false hands the script over whole, true one byte at a time.
INSTANTIATE_TEST_SUITE_P(WholeAndByteByByte, IMAPSessionTest, ::testing::Values(false, true));

// A plain TEST has no GetParam(), so the fixture's helpers are repeated here as lambdas, with
// byteByByte left at its default.
TEST(IMAPSessionCaps, ThirtyTwoMegabytes)
{
    const auto script = [](const QByteArray &server) {
        auto state = std::make_shared<ScriptedIMAPState>();
        state->script = server;
        return state;
    };
    const auto open = [](const std::shared_ptr<ScriptedIMAPState> &state) {
        ScriptedIMAPConnector connector(state);
        return IMAPSession::open(connector, u"imap.gmail.com"_s, 993, 0.2);
    };
    const auto imapFailure = [](auto &&body) -> std::optional<IMAPError> {
        try {
            body();
        } catch (const IMAPError &error) {
            return error;
        }
        return std::nullopt;
    };
    const qint64 cap = IMAPSession::responseCap;
    // A literal that fills the response to the cap exactly is read.
    const QByteArray head = "* 1 FETCH (BODY[] {";
    const QByteArray marker = "}\r\n";
    const QByteArray tail = ")\r\n";
    // The size's own digits count towards the cap, so it is found in two steps. The 9 reserves
    // more than enough digits for a first guess, cap - 34; the real line is then measured. With
    // eight digits it is 30 bytes long, which leaves cap - 33 for the literal once the 3-byte tail
    // is taken off.
    qint64 size = cap - head.size() - marker.size() - 9 - tail.size();
    QByteArray line = head + QByteArray::number(size) + marker;
    size = cap - line.size() - tail.size();
    line = head + QByteArray::number(size) + marker;
    // The greeting and the login answer come first, so this reads only if the cap applies to each
    // response and not to the whole session.
    auto exact = script("* OK hi\r\nC1 OK\r\n" + line + QByteArray(size, 'x') + tail + "C2 OK\r\n");
    auto session = open(exact);
    session->login(u"a"_s, u"b"_s);
    const QList<IMAPSession::FetchItems> read = session->uidFetch({1}, u"(BODY.PEEK[])"_s);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].value(u"BODY[]"_s).bytes.size(), size);
    // One byte more is refused before it is read.
    auto over = script("* OK hi\r\n" + head + QByteArray::number(size + tail.size() + 1) + marker);
    // Line and literal together come to cap + 1. The script holds none of the literal's bytes, so
    // the refusal must rest on the announced size; waiting for the data would end in a timeout
    // instead.
    EXPECT_EQ(imapFailure([&] { open(over)->capability(); }), IMAPError::unreadable(u"a response over 32 MB"_s));
    // A line without an end: refused once past the cap.
    auto endless = script("* OK hi\r\n* " + QByteArray(cap + 70000, 'a'));
    // No line end ever arrives to announce a literal, so the line length needs a limit of its own,
    // with its own phrase.
    EXPECT_EQ(imapFailure([&] { open(endless)->capability(); }), IMAPError::unreadable(u"a line over 32 MB"_s));
}

TEST(IMAPSessionLiteral, Sizes)
{
    // The size is read from the end of the line, and a form that is not a plain count, with or
    // without a plus, gives nothing instead of 0. The lone "}" checks that the search for the
    // opening brace stops at the start of the line.
    EXPECT_EQ(IMAPSession::literalSize("* X {5}\r\n"), 5);
    EXPECT_EQ(IMAPSession::literalSize("* X {+5}\r\n"), 5);
    EXPECT_EQ(IMAPSession::literalSize("* X {-1}\r\n"), std::nullopt);
    EXPECT_EQ(IMAPSession::literalSize("* X {}\r\n"), std::nullopt);
    EXPECT_EQ(IMAPSession::literalSize("}\r\n"), std::nullopt);
    EXPECT_EQ(IMAPSession::literalSize("* X {99999999999999999999}\r\n"), std::nullopt);
}

TEST(IMAPTurns, OneAtATimeInArrivalOrder)
{
    IMAPTurns turns;
    std::mutex lock;
    QStringList order;
    std::atomic<bool> firstIn{false};
    std::atomic<bool> release{false};
    std::thread first([&] {
        try {
            turns.run(u"a@example.com"_s, [&] {
                firstIn = true;
                while (!release)
                    std::this_thread::yield();
                std::lock_guard g(lock);
                order.append(u"first"_s);
                throw IMAPError::bye(u"x"_s);
            });
        } catch (const IMAPError &) {
        }
    });
    // Nothing else may start before the first thread is inside its turn, or the expected order
    // would depend on scheduling.
    while (!firstIn)
        std::this_thread::yield();
    // Runs on the main thread while the first turn is still held. If different keys shared a turn,
    // this would never return, because release is set after it.
    turns.run(u"b@example.com"_s, [&] {
        std::lock_guard g(lock);
        order.append(u"other key"_s);
    });
    // Whether this thread asks before or after release is set makes no difference: the first
    // thread already has the turn.
    std::thread second([&] {
        turns.run(u"a@example.com"_s, [&] {
            std::lock_guard g(lock);
            order.append(u"second"_s);
        });
    });
    release = true;
    first.join();
    second.join();
    EXPECT_EQ(order, (QStringList{u"other key"_s, u"first"_s, u"second"_s}));
}

} // namespace
