// The Apple Mail connector's pure parts against a scripting layer that
// replays Mail's answers, and the Linux layer that has no Mail at all.

#include "Connectors/ItemFields.h"
#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "Connectors/WatchDefinition.h"
#include "Services/AppleMail/AppleMailProvider.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Feeds canned Mail answers to the Apple Mail provider and checks the sentences, rows, scripts and
// details that come out. The fixture shares one ReplayedMail with the providers it builds, so a
// test sets its state or reply, calls the provider, then reads back the recorded scripts and
// permission requests. Each provider is built afresh, and a connector added through one reaches
// the next through connectors.json in the temporary directory. The Linux test swaps in
// NoMailScripting, and the last test decodes descriptors without a provider.
class ReplayedMail final : public MailScripting {
public:
    // Mail starts out open and permitted, so a test sets only the condition it wants to break.
    bool running = true;
    AutomationPermission answer = AutomationPermission::granted;
    // Mutable because the overrides that record into these lists are const.
    mutable QList<bool> asked;
    mutable QStringList scripts;
    // Handed back for whatever script runs, so a test must set the shape that the next call
    // expects.
    MailValue reply;

    bool isMailRunning() const override { return running; }
    AutomationPermission permission(bool ask) const override
    {
        asked.append(ask);
        return answer;
    }
    MailValue run(const QString &script) const override
    {
        scripts.append(script);
        return reply;
    }
};

MailValue mailText(const QString &t) { return MailValue::fromText(t); }
MailValue mailList(std::vector<MailValue> l) { return MailValue::fromList(std::move(l)); }

// One mailbox's six parallel columns.
MailValue mailEntry(const QStringList &ids, const QStringList &senders, const QList<std::optional<QDateTime>> &dates)
{
    // Position i in all six columns is one message; senders and dates are indexed by the ids'
    // count and must be at least as long.
    std::vector<MailValue> idv, subjects, from, received, boxes, accounts;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        idv.push_back(mailText(ids[i]));
        subjects.push_back(mailText(u"Subject "_s + ids[i]));
        // An empty sender, like an absent date below, becomes a missing value rather than empty
        // text, as for message c in the check test.
        from.push_back(senders[i].isEmpty() ? MailValue::missing() : mailText(senders[i]));
        received.push_back(dates[i] ? MailValue::fromDate(*dates[i]) : MailValue::missing());
        boxes.push_back(mailText(u"INBOX"_s));
        accounts.push_back(mailText(u"iCloud"_s));
    }
    // The order is fixed: ids, subjects, senders, dates, mailboxes, accounts. The provider turns
    // these six into seven row fields, because a sender splits into name and address and the id
    // moves to the end.
    return mailList({mailList(idv), mailList(subjects), mailList(from), mailList(received), mailList(boxes),
                     mailList(accounts)});
}

class AppleMailTest : public ::testing::Test {
protected:
    LocalConnectorStore store() const
    {
        // The file is the same on each call but the secret store is new, so connectors carry over
        // between calls and secrets do not.
        return LocalConnectorStore(dir.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>());
    }
    AppleMailProvider provider() const { return AppleMailProvider(store(), mail); }
    QString failure(const std::function<void()> &body) const
    {
        try {
            body();
            // A body that does not throw yields this marker, so the comparison with the expected
            // sentence fails instead of passing unnoticed.
            return u"(no failure)"_s;
        } catch (const QuenlarkError &error) {
            return error.message();
        }
    }
    QueryAnswer check(const QString &kind, const QString &body) const
    {
        WatchDefinition definition;
        definition.kind = kind;
        definition.body = body;
        return provider().run(definition, u"quenlark:x"_s);
    }

    // GoogleTest builds a new fixture for each test and this directory is deleted with it, so no
    // connector leaks into another test.
    QTemporaryDir dir;
    std::shared_ptr<ReplayedMail> mail = std::make_shared<ReplayedMail>();
};

TEST_F(AppleMailTest, OnLinuxEveryAnswerIsOneSentence)
{
    const QString sentence = u"Apple Mail exists only on macOS, so there is no Mail to read here; watch mail with the "
                             u"Gmail connector (IMAP)."_s;
    const AppleMailProvider onLinux(store(), std::make_shared<NoMailScripting>());
    // Adding must succeed without Mail; the trouble shows up as the listed connector's problem
    // instead.
    onLinux.add({{u"name"_s, u"mail"_s}});
    EXPECT_EQ(onLinux.connectors().front().problem, sentence);
    try {
        onLinux.test({});
        // Reached only when test() does not throw; FAIL then returns from the test.
        FAIL();
    } catch (const AppleMailError &error) {
        EXPECT_EQ(error.message(), sentence);
        // failure() returns only the sentence, so this case catches the error itself to see its
        // category too.
        EXPECT_EQ(error.checkCategory(), CheckErrorCategory::configuration);
    }
    WatchDefinition definition;
    definition.kind = u"applemail.unread"_s;
    EXPECT_EQ(failure([&] { onLinux.run(definition, {}); }), sentence);
    // The row names message, account and mailbox in full, so the failure can only come from the
    // absent Mail and not from an incomplete row.
    EXPECT_EQ(failure([&] { onLinux.detail({{u"MSGID"_s, u"a@b"_s}, {u"ACCOUNT"_s, u"i"_s}, {u"MAILBOX"_s, u"m"_s}},
                                         u"applemail.unread"_s, std::nullopt); }),
              sentence);
    // Items offer no link into Mail.
    EXPECT_EQ(onLinux.item({{u"MSGID"_s, u"a@b"_s}}, u"applemail.unread"_s)->url, std::nullopt);
}

TEST_F(AppleMailTest, QueriesAndMailboxWords)
{
    EXPECT_EQ(MailScripts::Mailbox::fromWord(u"INBOX"_s), MailScripts::Mailbox::inbox());
    // Only the first slash separates account from mailbox; later ones belong to the nested
    // mailbox's name.
    EXPECT_EQ(MailScripts::Mailbox::fromWord(u"Work/Projects/2024"_s), MailScripts::Mailbox::named(u"Work"_s, u"Projects/2024"_s));
    EXPECT_EQ(MailScripts::Mailbox::fromWord(u"Work%20Mail/Receipts"_s), MailScripts::Mailbox::named(u"Work Mail"_s, u"Receipts"_s));
    // In order: no account, no mailbox, no slash, nothing at all, an encoded line break, and a
    // percent escape that is not hexadecimal.
    for (const QString &bad : {u"/Receipts"_s, u"Work/"_s, u"Work"_s, QString(), u"a%0Ab/c"_s, u"a%zz/b"_s})
        EXPECT_EQ(MailScripts::Mailbox::fromWord(bad), std::nullopt) << bad.toStdString();
    // Names end up inside quoted script text, so quotes and backslashes are escaped. Unescaped,
    // the backslash ending this account name would swallow the closing quote.
    EXPECT_EQ(MailScripts::Mailbox::named(u"A\\"_s, u"say \"hi\""_s).reference(),
              u"mailbox \"say \\\"hi\\\"\" of account \"A\\\\\""_s);
    // The percent sign is encoded as well, to %25; left alone, "50% off" could not be decoded
    // again by fromWord.
    EXPECT_EQ(MailScripts::Mailbox::word(u"Work Mail"_s, u"50% off"_s), u"Work%20Mail/50%25%20off"_s);
    // Several mailboxes go into one loop of one script, and the inbox is a bare word while others
    // are quoted references.
    EXPECT_TRUE(MailScripts::unread({MailScripts::Mailbox::inbox(), MailScripts::Mailbox::named(u"i"_s, u"R"_s)})
                    .contains(u"\n\trepeat with box in {inbox, mailbox \"R\" of account \"i\"}\n"_s));

    EXPECT_EQ(failure([] { AppleMailProvider::query(u"applemail.unread"_s, u"mailbox:Work"_s); }),
              u"mailbox:Work is not a mailbox: write mailbox:inbox, or Account/Mailbox like mailbox:iCloud/Receipts (%20 "
              u"for a space)."_s);
    // A bare domain is refused; it needs the leading @ to be told from a mistyped address.
    EXPECT_EQ(failure([] { AppleMailProvider::query(u"applemail.senders"_s, u"from:example.com"_s); }),
              u"from:example.com is not an address or a domain: write from:ada@example.com or from:@example.org."_s);
    EXPECT_EQ(failure([] { AppleMailProvider::query(u"applemail.senders"_s, u"mailbox:inbox"_s); }),
              u"Add an address or a domain, like from:ada@example.com or from:@example.org."_s);
    EXPECT_EQ(failure([] { AppleMailProvider::query(u"applemail.unread"_s, u"from:@x.org"_s); }),
              u"from: is for Mail from people."_s);
    EXPECT_EQ(failure([] { AppleMailProvider::query(u"applemail.unread"_s, u"inbox"_s); }),
              u"\"inbox\" is not a filter: write key:value, like mailbox:inbox. Use mailbox: or from:."_s);
    // Filters may stand in either order, and addresses are lower-cased.
    const AppleMailQuery parsed = AppleMailProvider::query(u"applemail.senders"_s, u"from:Ada@Example.com mailbox:iCloud/Receipts"_s);
    EXPECT_EQ(parsed.senders, QStringList{u"ada@example.com"_s});
    // Writing a parsed query out and reading it again must lose nothing.
    EXPECT_EQ(AppleMailQuery::fromQuery(parsed.query()), parsed);
}

TEST_F(AppleMailTest, ChecksZipColumnsFilterSendersAndKeepTheNewest)
{
    provider().add({{u"name"_s, u"mail"_s}});
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());
    // Four entries hold three distinct ids: b appears in both mailboxes, and c has neither sender
    // nor date.
    mail->reply = mailList({mailEntry({u"a"_s, u"b"_s, u"c"_s},
                                      {u"Ada <ada@example.com>"_s, u"x@mail.example.org"_s, QString()},
                                      {t0, t0.addSecs(60), std::nullopt}),
                            mailEntry({u"b"_s}, {u"dup@example.com"_s}, {t0})});
    const QueryAnswer all = check(u"applemail.unread"_s, QString());
    // A check passes false for ask, while test() passes true.
    EXPECT_EQ(mail->asked, QList<bool>{false});
    // An empty body means the inbox alone.
    EXPECT_TRUE(mail->scripts.front().contains(u"repeat with box in {inbox}"_s));
    ASSERT_EQ(all.result.rows.size(), 3);
    EXPECT_EQ(all.result.rows[0][6], u"b"_s); // newest first; the second b is the same message
    EXPECT_EQ(all.result.rows[1], (ResultRow{u"Subject a"_s, u"Ada"_s, u"1700000000"_s, u"INBOX"_s, u"iCloud"_s,
                                             u"ada@example.com"_s, u"a"_s}));
    // Message c has no date, so it sorts last, and its missing sender stays null.
    EXPECT_EQ(all.result.rows[2][1], std::nullopt);
    const QueryAnswer domain = check(u"applemail.senders"_s, u"from:@example.org"_s);
    ASSERT_EQ(domain.result.rows.size(), 1);
    EXPECT_EQ(domain.result.rows[0][6], u"b"_s);

    // A malformed answer is a failure, not a mailbox without unread mail.
    mail->reply = mailList({mailList({mailList({mailText(u"a"_s)}), mailList({})})});
    // Two columns came instead of six, of unequal length. Read leniently, this could pass for an
    // empty inbox and make earlier messages look gone.
    EXPECT_EQ(failure([&] { check(u"applemail.unread"_s, QString()); }),
              u"Mail answered in a form Quenlark cannot read, so nothing was compared."_s);
    mail->reply = mailText(u"oops"_s);
    EXPECT_EQ(failure([&] { check(u"applemail.unread"_s, QString()); }),
              u"Mail answered in a form Quenlark cannot read, so nothing was compared."_s);

    QStringList ids;
    QStringList senders;
    QList<std::optional<QDateTime>> dates;
    // One message over the limit of 200, each a second newer than the last, so message 0 is the
    // one left out.
    for (int i = 0; i < 201; ++i) {
        ids.append(QString::number(i));
        senders.append(u"a@example.com"_s);
        dates.append(t0.addSecs(i));
    }
    mail->reply = mailList({mailEntry(ids, senders, dates)});
    const QueryAnswer many = check(u"applemail.unread"_s, QString());
    EXPECT_EQ(many.result.rows.size(), 200);
    // The cut is reported by the warning below and not by the truncation flag.
    EXPECT_FALSE(many.result.isTruncated);
    EXPECT_EQ(many.warnings, QStringList{u"201 unread messages match; the newest 200 are compared."_s});
}

TEST_F(AppleMailTest, GateTestDraftsAndPicker)
{
    mail->running = false;
    // Permission is still granted here, so this sentence comes from Mail being closed and nothing
    // else.
    EXPECT_EQ(failure([&] { provider().test({}); }),
              u"Mail is not open. Quenlark reads Mail only while it runs, and never opens it."_s);
    mail->running = true;
    mail->answer = AutomationPermission::denied;
    EXPECT_EQ(failure([&] { provider().test({}); }),
              u"Quenlark may not read Mail. Turn Mail on under Quenlark in Privacy & Security \u203A Automation."_s);
    mail->answer = AutomationPermission::granted;
    // The shape is a list of accounts, each a name with its mailbox names, followed by the unread
    // count.
    mail->reply = mailList({mailList({mailList({mailText(u"iCloud"_s), mailList({mailText(u"Work Stuff"_s)})})}),
                            MailValue::fromNumber(1)});
    EXPECT_EQ(provider().test({}).summary,
              (QStringList{u"1 account in Mail: iCloud"_s, u"1 email unread in the inboxes"_s}));
    EXPECT_EQ(mail->asked.last(), true);
    // The same reply feeds the picker. Each choice's value is the encoded word that a mailbox:
    // filter accepts, hence %20 for the space.
    EXPECT_EQ(provider().choices(ChoiceList(u"mailboxes"_s, {}, {}), std::nullopt),
              (QList<Choice>{{u"inbox"_s, u"Inbox"_s, u"Every account"_s},
                             {u"iCloud/Work%20Stuff"_s, u"Work Stuff"_s, u"iCloud"_s}}));
    EXPECT_EQ(failure([&] { provider().choices(ChoiceList(u"x"_s, {}, {}), std::nullopt); }), u"There is no list of x."_s);

    provider().add({{u"name"_s, u"mail"_s}});
    // Mail can be added once, even under a different name; the second provider finds the first
    // connector through the shared file.
    EXPECT_EQ(failure([&] { provider().add({{u"name"_s, u"other"_s}}); }),
              u"Mail on this computer is already added as mail."_s);
    // With neither code nor text from the script, the sentence still has to say something.
    EXPECT_EQ(AppleMailError::fromScriptError(std::nullopt, std::nullopt).message(), u"Mail said: unknown"_s);
    // This code is recognised as a time-out, and the accompanying text is dropped.
    EXPECT_EQ(AppleMailError::fromScriptError(-1712, u"x"_s), AppleMailError::timedOut());
}

TEST_F(AppleMailTest, ItemsAndDetails)
{
    // Blank or absent fields each have a fallback: a subject of spaces, an address without a name,
    // a mailbox without an account, and no read state.
    const ItemDetail light = *AppleMailItems::item(SavedFields({{u"SUBJECT"_s, u"  "_s}, {u"MSGID"_s, u"<a@b>"_s},
                                                                 {u"MAILBOX"_s, u"INBOX"_s}, {u"FROM_ADDRESS"_s, u"x@y"_s}}));
    EXPECT_EQ(light.reference, u"INBOX"_s);
    EXPECT_EQ(light.title, u"(no subject)"_s);
    EXPECT_EQ(light.author->name, u"x@y"_s);
    EXPECT_EQ(light.state, u"unread"_s);

    provider().add({{u"name"_s, u"mail"_s}});
    // The order is subject, sender, date, read flag, recipients, body.
    mail->reply = mailList({mailText(u"Now"_s), mailText(u"Ada <a@b>"_s),
                            MailValue::fromDate(QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc())),
                            MailValue::fromBool(true), mailList({mailText(u"me@x"_s)}), mailText(u"<b> & \r\nline"_s)});
    const ItemDetail full = provider().detail({{u"MSGID"_s, u"a@b"_s}, {u"ACCOUNT"_s, u"iCloud"_s}, {u"MAILBOX"_s, u"INBOX"_s}},
                                              u"applemail.unread"_s, std::nullopt);
    EXPECT_EQ(full.title, u"Now"_s);
    EXPECT_EQ(full.state, u"read"_s);
    EXPECT_EQ(full.tone, ItemDetail::Tone::neutral);
    // Plain text is escaped before it goes into the pre element, so <b> shows as characters, and
    // CR LF becomes a single line break.
    EXPECT_EQ(full.bodyHTML, u"<pre>&lt;b&gt; &amp; \nline</pre>"_s);
    EXPECT_EQ(full.facts.last(), (ItemDetailFact{u"Mailbox"_s, u"INBOX (iCloud)"_s}));
    EXPECT_TRUE(mail->scripts.last().contains(u"whose message id is \"a@b\")"_s));
    // An empty list means the message was not found, which is told apart from a malformed answer.
    mail->reply = mailList({});
    EXPECT_EQ(failure([&] {
                  provider().detail({{u"MSGID"_s, u"a@b"_s}, {u"ACCOUNT"_s, u"i"_s}, {u"MAILBOX"_s, u"m"_s}},
                                    u"applemail.unread"_s, std::nullopt);
              }),
              u"This message is no longer in that mailbox (moved or deleted)."_s);
    // Without the locating fields the row itself is at fault; the empty reply still set would have
    // given the previous sentence.
    EXPECT_EQ(failure([&] { provider().detail({{u"SUBJECT"_s, u"s"_s}}, u"applemail.unread"_s, std::nullopt); }),
              u"This alert's row does not say which message it is."_s);
    // The row is empty too, yet the sentence names the kind, so the kind is judged before the row.
    EXPECT_EQ(failure([&] { provider().detail({}, u"gmail.unread"_s, std::nullopt); }),
              u"This version does not know the monitor type gmail.unread."_s);
}

TEST(MailValues, DecodesDescriptors)
{
    // Fields are filled by position: the third slot carries a number, the fourth a date, the fifth
    // text and the sixth a type code.
    MailDescriptor list{u"list"_s, {}, {}, {}, {}, {}, {}};
    list.items.push_back(MailDescriptor{u"utxt"_s, {}, {}, {}, u"hi"_s, {}, {}});
    list.items.push_back(std::nullopt);
    list.items.push_back(MailDescriptor{u"type"_s, {}, {}, {}, {}, u"msng"_s, {}});
    list.items.push_back(MailDescriptor{u"long"_s, {}, 3.0, {}, {}, {}, {}});
    // The type code alone carries the false value; every slot stays empty.
    list.items.push_back(MailDescriptor{u"fals"_s, {}, {}, {}, {}, {}, {}});
    list.items.push_back(MailDescriptor{u"ldt "_s, {}, {}, std::nullopt, {}, {}, {}});
    list.items.push_back(MailDescriptor{u"obj "_s, {}, {}, {}, std::nullopt, {}, {}});
    // Seven items give six values: between "hi" and 3, the null item and the msng descriptor leave
    // a single missing value. A date without a date and an object without text each become missing
    // and keep their place.
    EXPECT_EQ(MailValues::value(list),
              MailValue::fromList({MailValue::fromText(u"hi"_s), MailValue::missing(), MailValue::fromNumber(3),
                                   MailValue::fromBool(false), MailValue::missing(), MailValue::missing()}));
    // An empty list stays a list and does not turn into a missing value, which the "no longer in
    // that mailbox" answer depends on.
    EXPECT_EQ(MailValues::value(MailDescriptor{u"list"_s, {}, {}, {}, {}, {}, {}}), MailValue::fromList({}));
}

} // namespace
