// The Gmail connector on a scripted channel (dovecot answers X-GM-RAW with
// BAD, so Gmail's own words are replayed): a check of 101 matches, a count of
// 12,000, the server that is not Gmail, the 2 MiB body boundary, and the
// sentences, forms and items around them.

#include "Connectors/ItemFields.h"
#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "Connectors/WatchDefinition.h"
#include "ScriptedIMAPChannel.h"
#include "Services/Gmail/GmailProvider.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using MailTest::ScriptedIMAPConnector;
using MailTest::ScriptedIMAPState;

namespace {

// Plays prepared IMAP server bytes to the Gmail provider and checks its rows, warnings, errors and
// the commands it sent; the last two tests cover error mapping, queries and forms with no channel.
// A script is sign-in followed by search and fetch answers, and its tags C1, C2 and so on must
// match the client's commands in the order sent. Calling provider() replaces the shared state and
// connector, so later checks on sent bytes and closes concern the newest provider. SetUp stores
// the one account that these providers sign in with.
QByteArray gmailSignIn()
{
    // Capability, login, list and examine use up C1 to C4, so a test's own answers start at C5.
    // INBOX lacks the \All mark and must be passed over for the mailbox that has it.
    return "* OK Gimap ready\r\n* CAPABILITY IMAP4rev1 X-GM-EXT-1\r\nC1 OK\r\nC2 OK ada@gmail.com authenticated\r\n"
           "* LIST (\\HasNoChildren) \"/\" \"INBOX\"\r\n* LIST (\\All \\HasNoChildren) \"/\" \"[Gmail]/All Mail\"\r\n"
           "C3 OK\r\n* 12000 EXISTS\r\nC4 OK [READ-ONLY]\r\n";
}

QByteArray gmailFetched(quint64 uid)
{
    // Built first because the literal's {n} must be its exact byte count; for uid 101 that is 50.
    // A wrong count would make the client read past or short of the header.
    const QByteArray header = "From: Ada <ada@example.com>\r\nSubject: Mail " + QByteArray::number(uid) + "\r\n\r\n";
    // The values are picked to be traceable: the message id is 1000 plus the uid, the label is in
    // IMAP's modified UTF-7, the flag is in capitals, and the day has a leading space with an
    // offset from UTC.
    return "* " + QByteArray::number(uid) + " FETCH (UID " + QByteArray::number(uid) + " X-GM-MSGID "
           + QByteArray::number(1000 + uid) + " X-GM-THRID 255 X-GM-LABELS (\\Inbox \\Important \"&AMk-quipe\") "
           + "FLAGS (\\SEEN) INTERNALDATE \" 7-Jul-2025 02:44:25 -0700\" BODY[HEADER.FIELDS (FROM SUBJECT DATE)] {"
           + QByteArray::number(header.size()) + "}\r\n" + header + ")\r\n";
}

class GmailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The connector goes into the file and its password into the shared secret store, where
        // later stores find both.
        store().add(StoredConnector{u"gmail"_s, u"gmail_ada"_s, {{u"email"_s, u"Ada@gmail.com"_s}}, false, std::nullopt},
                    u"abcdabcdabcdabcd"_s);
    }
    // Unlike the file alone, the one secrets object keeps the password alive across the stores
    // built here.
    LocalConnectorStore store() const { return LocalConnectorStore(dir.filePath(u"c.json"_s), secrets); }
    GmailProvider provider(const QByteArray &server)
    {
        // A new state per provider keeps one conversation's bytes and close count out of the next
        // one's.
        state = std::make_shared<ScriptedIMAPState>();
        state->script = server;
        connector = std::make_shared<ScriptedIMAPConnector>(state);
        return GmailProvider(store(), connector);
    }
    QueryAnswer check(GmailProvider gmail, const QString &kind, const QString &body)
    {
        WatchDefinition definition;
        definition.kind = kind;
        definition.body = body;
        return gmail.run(definition, u"quenlark:x"_s);
    }

    QTemporaryDir dir;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    // Null until provider() is first called.
    std::shared_ptr<ScriptedIMAPState> state;
    std::shared_ptr<ScriptedIMAPConnector> connector;
};

TEST_F(GmailTest, AHundredAndOneMatches)
{
    // The search matches uids 1 to 101, one more than a check compares.
    QByteArray server = gmailSignIn() + "* SEARCH";
    for (int uid = 1; uid <= 101; ++uid)
        server += ' ' + QByteArray::number(uid);
    server += "\r\nC5 OK\r\n";
    // Only 101 down to 2 are answered, a hundred messages; uid 1 is the oldest and is never
    // fetched.
    for (int uid = 101; uid >= 2; --uid)
        server += gmailFetched(quint64(uid));
    // BYE is the normal reply to a logout here and must not surface as the busy error it means
    // elsewhere.
    server += "C6 OK\r\n* BYE\r\nC7 OK\r\n";
    // The line break and stray spaces in the body have to collapse to single spaces in the search
    // sent.
    const QueryAnswer answer = check(provider(server), u"gmail.unread"_s, u"in:inbox\n  is:unread  \n"_s);
    EXPECT_EQ(connector->opened, QStringList{u"imap.gmail.com:993"_s});
    EXPECT_TRUE(state->sent.contains("C5 UID SEARCH X-GM-RAW \"in:inbox is:unread\"\r\n"));
    EXPECT_TRUE(state->sent.contains("C6 UID FETCH 101,100,99,"));
    // The uid list ends at 2, which proves the oldest match was left out. PEEK reads the headers
    // without marking the mail as seen.
    EXPECT_TRUE(state->sent.contains(",2 (UID X-GM-MSGID X-GM-THRID X-GM-LABELS FLAGS INTERNALDATE BODY.PEEK["));
    ASSERT_EQ(answer.result.rows.size(), 100);
    EXPECT_EQ(answer.warnings, QStringList{u"101 emails match; the newest 100 are compared."_s});
    // 02:44:25 -0700 is 09:44:25 UTC, or 1751881465. The seen flag gives "false" for unread,
    // thread 255 becomes ff in the link, and 1101 is 1000 plus 101.
    EXPECT_EQ(answer.result.rows[0],
              (ResultRow{u"Mail 101"_s, u"Ada"_s, u"1751881465"_s, u"Inbox, Important, \u00C9quipe"_s, u"false"_s,
                         u"https://mail.google.com/mail/?authuser=Ada@gmail.com#all/ff"_s, u"ada@example.com"_s,
                         u"1101"_s, u"255"_s, u"101"_s}));
    // The channel is closed once, not left open and not closed twice.
    EXPECT_EQ(state->closes, 1);
}

TEST_F(GmailTest, TwelveThousandCounted)
{
    QByteArray server = gmailSignIn() + "* SEARCH";
    for (int uid = 1; uid <= 12000; ++uid)
        server += ' ' + QByteArray::number(uid);
    server += "\r\nC5 OK\r\n";
    // Headers are answered for eight messages only, 12000 down to 11993; the other counted rows
    // need none.
    for (int uid = 12000; uid > 11992; --uid)
        server += gmailFetched(quint64(uid));
    server += "C6 OK\r\nC7 OK\r\n";
    const QueryAnswer answer = check(provider(server), u"gmail.count"_s, u"in:inbox"_s);
    // A count keeps 10,000 of the 12,000 matches and sets the truncation flag with no warning, the
    // reverse of how an unread check reports its cut.
    ASSERT_EQ(answer.result.rows.size(), 10000);
    EXPECT_TRUE(answer.result.isTruncated);
    EXPECT_TRUE(answer.warnings.isEmpty());
    // Row 7 is 12000 minus 7, the last with fetched details; the next row holds its uid and nulls.
    EXPECT_EQ(answer.result.rows[7][0], u"Mail 11993"_s);
    EXPECT_EQ(answer.result.rows[8], (ResultRow{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                std::nullopt, std::nullopt, std::nullopt, std::nullopt, u"11992"_s}));
}

TEST_F(GmailTest, OnlyGmailGetsThePassword)
{
    // The capability line lacks X-GM-EXT-1, so the conversation must end before the login.
    GmailProvider other = provider("* OK hi\r\n* CAPABILITY IMAP4rev1\r\nC1 OK\r\n");
    try {
        check(other, u"gmail.unread"_s, u"is:unread"_s);
        FAIL();
    } catch (const GmailError &error) {
        EXPECT_EQ(error.message(), u"This server is not Gmail."_s);
    }
    // The check happens before any credential is sent, and the channel is still closed on this
    // path.
    EXPECT_FALSE(state->sent.contains("LOGIN"));
    EXPECT_EQ(state->closes, 1);

    // The code alone would mean a refused password; the wording about an application-specific
    // password has to win over it.
    GmailProvider refused = provider("* OK\r\n* CAPABILITY X-GM-EXT-1\r\nC1 OK\r\nC2 NO [AUTHENTICATIONFAILED] "
                                     "Application-specific password required for abcdabcdabcdabcd\r\n");
    try {
        check(refused, u"gmail.unread"_s, u"is:unread"_s);
        FAIL();
    } catch (const GmailError &error) {
        EXPECT_EQ(error.kind(), GmailError::Kind::needsAppPassword);
    }
    // A mailbox merely named "All Mail" is not enough without the \All attribute.
    GmailProvider noAll = provider("* OK\r\n* CAPABILITY X-GM-EXT-1\r\nC1 OK\r\nC2 OK\r\n* LIST () \"/\" \"All Mail\"\r\nC3 OK\r\nC4 OK\r\n");
    EXPECT_THROW(check(noAll, u"gmail.unread"_s, u"is:unread"_s), GmailError);
}

TEST_F(GmailTest, DetailsShowOnePartUpToTwoMegabytes)
{
    // htmlSize is the size announced in the body structure, on which the limit is judged; sendHTML
    // says whether the script also answers a request for that part.
    const auto script = [](qint64 htmlSize, bool sendHTML) -> QByteArray {
        QByteArray server = gmailSignIn() + "* SEARCH 77\r\nC5 OK\r\n";
        const QByteArray header = "From: Ada <ada@example.com>\r\nTo: Bob <bob@example.com>, c@example.com\r\n"
                                  "Subject: Report\r\n\r\n";
        // The structure nests plain text and HTML in an alternative, beside a PDF in a mixed
        // message, so the HTML part is numbered 1.2 and the attachment 2.
        server += "* 1 FETCH (UID 77 FLAGS () X-GM-LABELS (\\Inbox) X-GM-THRID 16 INTERNALDATE \"17-Jul-2025 10:00:00 "
                  "+0000\" BODYSTRUCTURE (((\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL \"7bit\" 5 1)(\"text\" "
                  "\"html\" (\"charset\" \"utf-8\") NIL NIL \"7bit\" "
                  + QByteArray::number(htmlSize)
                  + " 1) \"alternative\")(\"application\" \"pdf\" (\"name\" \"r.pdf\") NIL NIL \"base64\" 4000 NIL) "
                    "\"mixed\") BODY[HEADER.FIELDS (FROM TO CC DATE SUBJECT)] {"
                  + QByteArray::number(header.size()) + "}\r\n" + header + ")\r\nC6 OK\r\n";
        if (sendHTML) {
            const QByteArray html = "<p onclick=x>Hi</p><script>" + QByteArray(htmlSize - 29, 'x') + "</script>";
            // The literal's length is taken from the bytes actually sent, as the client reads
            // exactly that many.
            server += "* 1 FETCH (BODY[1.2] {" + QByteArray::number(html.size()) + "}\r\n" + html + ")\r\nC7 OK\r\n";
        }
        return server + "C8 OK\r\n";
    };
    const SavedFieldValues row{{u"MSGID"_s, u"1077"_s}, {u"FROM"_s, u"Ada"_s}};
    // An announced size equal to the limit is still shown; the limit is inclusive.
    GmailProvider exact = provider(script(GmailItems::bodyLimit, true));
    const ItemDetail shown = exact.detail(row, u"gmail.unread"_s, std::nullopt);
    // The onclick attribute and the whole script element are removed, and the paragraph stays.
    EXPECT_EQ(shown.bodyHTML, u"<p>Hi</p>"_s);
    // Only the HTML part is fetched, neither the plain text nor the attachment.
    EXPECT_TRUE(state->sent.contains("C7 UID FETCH 77 (BODY.PEEK[1.2])"));
    EXPECT_EQ(shown.title, u"Report"_s);
    EXPECT_EQ(shown.reference, u"Ada"_s);
    EXPECT_EQ(shown.tone, ItemDetail::Tone::open);
    ASSERT_GE(shown.facts.size(), 4);
    EXPECT_EQ(shown.facts[0], (ItemDetailFact{u"From"_s, u"Ada <ada@example.com>"_s}));
    EXPECT_EQ(shown.facts[1], (ItemDetailFact{u"To"_s, u"Bob <bob@example.com>, c@example.com"_s}));
    EXPECT_EQ(shown.facts.last().label, u"Attachments"_s);
    // 4000 base64 characters decode to about 3000 bytes, so the size shown begins with 3.
    EXPECT_TRUE(shown.facts.last().value.startsWith(u"r.pdf (3"_s)) << shown.facts.last().value.toStdString();
    // Thread 16 is written in hexadecimal, hence 10.
    EXPECT_EQ(shown.url, QUrl(u"https://mail.google.com/mail/?authuser=Ada@gmail.com#all/10"_s));

    // One byte over the limit gives the notice in place of the body, and the part is not requested
    // at all.
    GmailProvider over = provider(script(GmailItems::bodyLimit + 1, false));
    EXPECT_EQ(over.detail(row, u"gmail.unread"_s, std::nullopt).bodyHTML,
              u"<p>This email is too large to show here.</p>"_s);
    EXPECT_FALSE(state->sent.contains("BODY.PEEK[1"));

    // The search for the message id finds nothing, which means the email is gone and not that the
    // answer was bad.
    GmailProvider gone = provider(gmailSignIn() + "* SEARCH\r\nC5 OK\r\nC6 OK\r\n");
    try {
        gone.detail(row, u"gmail.unread"_s, std::nullopt);
        FAIL();
    } catch (const GmailError &error) {
        EXPECT_EQ(error.kind(), GmailError::Kind::gone);
    }
    EXPECT_THROW(gone.detail(row, u"gmail.count"_s, std::nullopt), GmailError);
    EXPECT_THROW(gone.detail({{u"MSGID"_s, u"x1"_s}}, u"gmail.unread"_s, std::nullopt), GmailError);
}

TEST(GmailErrors, FromIMAP)
{
    // The same kind of reply means different things by command: BAD to UID SEARCH is a refused
    // search, but BAD to EXAMINE is a server error. WEBALERT on a login means access is turned
    // off, yet on EXAMINE it is a server error again.
    const struct {
        IMAPError imap;
        GmailError::Kind kind;
    } cases[] = {
        {IMAPError::bad(u"UID SEARCH"_s, u"x"_s), GmailError::Kind::refusedSearch},
        {IMAPError::bad(u"EXAMINE"_s, u"x"_s), GmailError::Kind::server},
        {IMAPError::bye(u"x"_s), GmailError::Kind::busy},
        {IMAPError::no(u"UID SEARCH"_s, std::nullopt, u"Too Many Simultaneous connections"_s), GmailError::Kind::busy},
        {IMAPError::no(u"LOGIN"_s, u"WEBALERT https://x"_s, u"Web login required"_s), GmailError::Kind::turnedOff},
        {IMAPError::no(u"LOGIN"_s, std::nullopt, u"Invalid credentials"_s), GmailError::Kind::passwordRefused},
        {IMAPError::no(u"EXAMINE"_s, u"AUTHENTICATIONFAILED"_s, u"x"_s), GmailError::Kind::passwordRefused},
        {IMAPError::no(u"EXAMINE"_s, u"WEBALERT"_s, u"imap off"_s), GmailError::Kind::server},
        {IMAPError::no(u"UID SEARCH"_s, std::nullopt, u"bad"_s), GmailError::Kind::refusedSearch},
        {IMAPError::notReadOnly(u"STORE"_s), GmailError::Kind::invalid},
    };
    // The message is printed with a failure because every case shares this one line.
    for (const auto &c : cases)
        EXPECT_EQ(GmailError::fromIMAP(c.imap).kind(), c.kind) << c.imap.message().toStdString();
    EXPECT_TRUE(GmailError::busy().isThrottle());
    EXPECT_EQ(GmailError::fromIMAP(IMAPError::unreadable(u"an unclosed ("_s)).message(),
              u"Gmail said: an answer that could not be read (an unclosed ()"_s);
}

TEST(GmailQueries, SearchesFormsAndNames)
{
    // Address lines are joined with OR inside one from: group, limited to unread inbox mail, and
    // the remaining line is appended as written.
    EXPECT_EQ(GmailQuery::search(u"gmail.senders"_s, u"ada@example.com\n@example.org\nhas:attachment\n"_s),
              u"from:(ada@example.com OR @example.org) is:unread in:inbox has:attachment"_s);
    // Kinds are matched with regard to case, so the capital G is refused.
    EXPECT_THROW(GmailQuery::search(u"Gmail.unread"_s, u"x"_s), GmailError);
    // Judging a query needs neither a store file nor a connection, hence the null arguments;
    // "@nodot" fails for want of a dot.
    EXPECT_EQ(GmailProvider(LocalConnectorStore(QString(), nullptr), nullptr).queryProblem(u"gmail.senders"_s, u"@nodot"_s),
              u"@nodot is not an address (ada@example.com) or a domain (@example.org)."_s);
    EXPECT_EQ(GmailProvider(LocalConnectorStore(QString(), nullptr), nullptr).queryProblem(u"gmail.search"_s, u"\n"_s),
              u"Write the Gmail search to run."_s);
    EXPECT_EQ(GmailSendersForm::fromQuery(QString()), GmailSendersForm());
    // The extra search itself begins with from:, and it must come back as extra text, not as
    // another address.
    const GmailSendersForm form{{u"a@b.co"_s}, u"from:x@y.z label:a"_s};
    EXPECT_EQ(GmailSendersForm::fromQuery(form.query()), form);

    const GmailProvider gmail(LocalConnectorStore(QString(), nullptr), nullptr);
    // The part before the @ is lower-cased, and the dot and plus sign become underscores.
    EXPECT_EQ(gmail.suggestedName({{u"email"_s, u"Ada.Love+ops@gmail.com"_s}}), u"gmail_ada_love_ops"_s);
    // Nothing usable is left of "..", so the name is plain gmail without a trailing underscore.
    EXPECT_EQ(gmail.suggestedName({{u"email"_s, u"..@x.com"_s}}), u"gmail"_s);
    const ConnectorDraft draft = gmail.draft(
        {{u"email"_s, u" ada@gmail.com "_s}, {u"name"_s, u"gmail_ada"_s}, {u"appPassword"_s, u"ABCD EFGH IJKL MNOP"_s}}, {});
    // Spaces from the grouped form are removed but the letters' case is kept; the email is only
    // trimmed.
    EXPECT_EQ(draft.secret, u"ABCDEFGHIJKLMNOP"_s);
    EXPECT_EQ(draft.connector.settings.value(u"email"_s), u"ada@gmail.com"_s);
    // Fifteen letters, seventeen letters, a digit and an accented letter: exactly sixteen ASCII
    // letters are accepted.
    for (const QString &bad : {u"abcdabcdabcdabc"_s, u"abcdabcdabcdabcde"_s, u"abcdabcdabcdabc1"_s, u"abcdabcdabcdabc\u00E9"_s})
        EXPECT_THROW(gmail.draft({{u"email"_s, u"a@b.co"_s}, {u"name"_s, u"g"_s}, {u"appPassword"_s, bad}}, {}), GmailError);

    // The domain is compared without regard to case; another domain counts as Google Workspace.
    EXPECT_EQ((GmailAccount{u"a@GMAIL.com"_s, {}}.edition()), u"Gmail"_s);
    EXPECT_EQ((GmailAccount{u"a@corp.example"_s, {}}.edition()), u"Google Workspace"_s);
    EXPECT_EQ(GmailItems::place({u"Inbox"_s, u"Starred"_s}), u"Inbox"_s);
    // Without the inbox label, the place falls back to All Mail.
    EXPECT_EQ(GmailItems::place({u"Sent"_s}), u"All Mail"_s);
    EXPECT_EQ(GmailItems::label(u"\\INBOX"_s), u"Inbox"_s);
    // An unreadable date is null, not the epoch.
    EXPECT_EQ(GmailItems::internalDate(u"xx"_s), std::nullopt);

    // A subject saved as the text NULL counts as none, and a row without sender fields gets a
    // stand-by name.
    const ItemDetail item = *GmailItems::item(SavedFields({{u"MSGID"_s, u"5"_s}, {u"SUBJECT"_s, u"NULL"_s},
                                                            {u"UNREAD"_s, u"TRUE"_s}, {u"LABELS"_s, u"Inbox, ops"_s}}));
    EXPECT_EQ(item.title, u"(no subject)"_s);
    EXPECT_EQ(item.reference, u"Unknown sender"_s);
    EXPECT_EQ(item.tone, ItemDetail::Tone::neutral);
    // Inbox is left out of the state, so only the label ops remains.
    EXPECT_EQ(item.state, u"ops"_s);
}

} // namespace
