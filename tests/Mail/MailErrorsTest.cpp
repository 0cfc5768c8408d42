// The mail services' failures, case by case: the sentence a user reads and
// the check log's category, for Gmail, Apple Mail and the IMAP layer below
// Gmail.

#include "Services/AppleMail/MailScripting.h"
#include "Services/Gmail/GmailProvider.h"
#include "Services/Mail/IMAPGrammar.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Said {
    QuenlarkError *error;
    QString sentence;
    CheckErrorCategory category;
};

void expectSaid(const QList<Said> &cases)
{
    for (const Said &c : cases) {
        EXPECT_EQ(c.error->message(), c.sentence);
        EXPECT_EQ(c.error->checkCategory(), c.category) << c.sentence.toStdString();
    }
}

} // namespace

TEST(MailErrors, GmailSaysEachCaseInItsCategory)
{
    using C = CheckErrorCategory;
    GmailError invalid = GmailError::invalid(u"Paste the app password."_s);
    GmailError named = GmailError::noConnector(u"work"_s);
    GmailError unnamed = GmailError::noConnector(std::nullopt);
    GmailError unknown = GmailError::unknownKind(u"gmail.nope"_s);
    GmailError turnedOff = GmailError::turnedOff(u"[ALERT] Please log in via your web browser"_s);
    GmailError search = GmailError::refusedSearch(u"bad query"_s);
    GmailError server = GmailError::server(u"System error"_s);
    GmailError password = GmailError::passwordRefused();
    GmailError appPassword = GmailError::needsAppPassword();
    GmailError busy = GmailError::busy();
    GmailError notGmail = GmailError::notGmail();
    GmailError noAllMail = GmailError::noAllMail();
    GmailError gone = GmailError::gone();
    expectSaid({
        {&invalid, u"Paste the app password."_s, C::configuration},
        {&named, u"No Gmail connector is named work."_s, C::configuration},
        {&unnamed, u"No Gmail connector yet. Add one in Settings \u203A Connectors."_s, C::configuration},
        {&unknown, u"gmail.nope is not a Gmail monitor type this version runs."_s, C::configuration},
        {&turnedOff,
         u"Your organization has turned off IMAP or app passwords. Ask your Google Workspace admin. Gmail says: "
         u"[ALERT] Please log in via your web browser"_s,
         C::permission},
        {&search, u"Gmail could not read this search: bad query"_s, C::query},
        {&server, u"Gmail said: System error"_s, C::server},
        {&password,
         u"Gmail refused the app password. Create a new one at myaccount.google.com/apppasswords (a password change "
         u"revokes them)."_s,
         C::auth},
        {&appPassword,
         u"Gmail needs an app password, not your Google password. Turn on 2-Step Verification, then create one at "
         u"myaccount.google.com/apppasswords."_s,
         C::auth},
        {&busy, u"Gmail is busy with other mail apps; the next check will try again."_s, C::rateLimited},
        {&notGmail, u"This server is not Gmail."_s, C::configuration},
        {&noAllMail,
         u"Gmail did not list All Mail. Check that it is shown in IMAP in Gmail's settings (Labels \u203A Show in "
         u"IMAP)."_s,
         C::configuration},
        {&gone, u"This email is no longer in Gmail (deleted, or in Trash or Spam)."_s, C::notFound},
    });
    // Only a busy server is a throttle (the next check waits longer).
    EXPECT_TRUE(busy.isThrottle());
    EXPECT_FALSE(server.isThrottle());
    EXPECT_FALSE(named == unnamed);
    EXPECT_TRUE(GmailError::noConnector(u"work"_s) == named);
}

TEST(MailErrors, AppleMailSaysEachCaseInItsCategory)
{
    using C = CheckErrorCategory;
    AppleMailError invalid = AppleMailError::invalid(u"from: is for Mail from people."_s);
    AppleMailError named = AppleMailError::noConnector(u"home"_s);
    AppleMailError unnamed = AppleMailError::noConnector(std::nullopt);
    AppleMailError unknown = AppleMailError::unknownKind(u"applemail.nope"_s);
    AppleMailError script = AppleMailError::fromScriptError(-2741, u"Expected end of line"_s);
    AppleMailError closed = AppleMailError::fromScriptError(-600, std::nullopt);
    AppleMailError notAllowed = AppleMailError::fromScriptError(-1743, std::nullopt);
    AppleMailError timedOut = AppleMailError::fromScriptError(-1712, std::nullopt);
    AppleMailError gone = AppleMailError::gone();
    AppleMailError unreadable = AppleMailError::unreadable();
    AppleMailError unavailable = AppleMailError::unavailable();
    expectSaid({
        {&invalid, u"from: is for Mail from people."_s, C::configuration},
        {&named, u"No Apple Mail connector is named home."_s, C::configuration},
        {&unnamed, u"No Apple Mail connector yet. Add one in Connectors."_s, C::configuration},
        {&unknown, u"This version does not know the monitor type applemail.nope."_s, C::configuration},
        {&script, u"Mail said: Expected end of line"_s, C::other},
        {&closed, u"Mail is not open. Quenlark reads Mail only while it runs, and never opens it."_s, C::configuration},
        {&notAllowed,
         u"Quenlark has not been allowed to read Mail yet: open Mail, then in Connectors choose + \u203A Apple Mail "
         u"and press Test connector."_s,
         C::permission},
        {&timedOut, u"Mail took too long to answer; the next check will try again."_s, C::timeout},
        {&gone, u"This message is no longer in that mailbox (moved or deleted)."_s, C::notFound},
        {&unreadable, u"Mail answered in a form Quenlark cannot read, so nothing was compared."_s, C::other},
        {&unavailable,
         u"Apple Mail exists only on macOS, so there is no Mail to read here; watch mail with the Gmail connector "
         u"(IMAP)."_s,
         C::configuration},
    });
    EXPECT_FALSE(timedOut.isThrottle());
}

TEST(MailErrors, IMAPSaysEachCaseInItsCategory)
{
    using C = CheckErrorCategory;
    IMAPError refused = IMAPError::no(u"SELECT"_s, std::nullopt, u"no such mailbox"_s);
    IMAPError signIn = IMAPError::no(u"LOGIN"_s, u"AUTHENTICATIONFAILED"_s, u"Invalid credentials"_s);
    IMAPError otherCode = IMAPError::no(u"LOGIN"_s, u"UNAVAILABLE"_s, u"try later"_s);
    IMAPError bad = IMAPError::bad(u"UID SEARCH"_s, u"Could not parse command"_s);
    IMAPError bye = IMAPError::bye(u"shutting down"_s);
    IMAPError unreadable = IMAPError::unreadable(u"a malformed literal"_s);
    IMAPError notReadOnly = IMAPError::notReadOnly(u"STORE"_s);
    expectSaid({
        {&refused, u"The mail server refused SELECT: no such mailbox"_s, C::server},
        {&signIn, u"The mail server refused LOGIN: Invalid credentials"_s, C::auth},
        {&otherCode, u"The mail server refused LOGIN: try later"_s, C::server},
        {&bad, u"The mail server did not accept UID SEARCH: Could not parse command"_s, C::server},
        {&bye, u"The mail server ended the connection: shutting down"_s, C::server},
        {&unreadable, u"The mail server sent a malformed literal, which could not be read."_s, C::server},
        {&notReadOnly, u"Quenlark only reads mail, so it did not send STORE."_s, C::other},
    });
    // The command and the server's code travel with the case.
    EXPECT_EQ(signIn.command(), u"LOGIN"_s);
    EXPECT_EQ(signIn.code(), u"AUTHENTICATIONFAILED"_s);
    EXPECT_EQ(signIn.text(), u"Invalid credentials"_s);
    EXPECT_FALSE(signIn == otherCode);
    EXPECT_TRUE(IMAPError::bad(u"UID SEARCH"_s, u"Could not parse command"_s) == bad);
}
