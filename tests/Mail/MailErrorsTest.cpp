// The mail services' failures, case by case: the sentence a user reads and
// the check log's category, for Gmail, Apple Mail and the IMAP layer below
// Gmail.

#include "Services/AppleMail/MailScripting.h"
#include "Services/Gmail/GmailProvider.h"
#include "Services/Mail/IMAPGrammar.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// What a case says and its category, beside what it should.
struct Said {
    // The sentence and category are copied out of the error, so one list can hold cases whichever
    // error type they came from.
    QString sentence;
    CheckErrorCategory category;
    QString expected;
    CheckErrorCategory expectedCategory;
};

// Works for any error type with message() and checkCategory(), which is how the Gmail, Apple Mail
// and IMAP tests share it. The category argument is the expected one; the actual one is asked of
// the error itself, so a case cannot compare a value with itself.
template <typename E>
Said said(const E &error, const QString &expected, CheckErrorCategory category)
{
    return {error.message(), error.checkCategory(), expected, category};
}

// Uses EXPECT rather than ASSERT, so one wrong sentence does not hide the cases after it: a single
// run reports every mismatch in the list.
void expectSaid(const QList<Said> &cases)
{
    for (const Said &c : cases) {
        EXPECT_EQ(c.sentence, c.expected);
        // The expected sentence is added to the message because a differing category alone would
        // not tell which case of the list failed.
        EXPECT_EQ(c.category, c.expectedCategory) << c.expected.toStdString();
    }
}

} // namespace

TEST(MailErrors, GmailSaysEachCaseInItsCategory)
{
    using C = CheckErrorCategory;
    using E = GmailError;
    // The missing connector appears twice because its sentence depends on the name: with one it
    // says which connector was not found, with nullopt it says where to add the first. Text passed
    // to invalid() comes back unchanged, while turnedOff, refusedSearch and server put the
    // server's own words after a fixed lead.
    expectSaid({
        said(E::invalid(u"Paste the app password."_s), u"Paste the app password."_s, C::configuration),
        said(E::noConnector(u"work"_s), u"No Gmail connector is named work."_s, C::configuration),
        said(E::noConnector(std::nullopt), u"No Gmail connector yet. Add one in Settings \u203A Connectors."_s,
             C::configuration),
        said(E::unknownKind(u"gmail.nope"_s), u"gmail.nope is not a Gmail monitor type this version runs."_s,
             C::configuration),
        said(E::turnedOff(u"[ALERT] Please log in via your web browser"_s),
             u"Your organization has turned off IMAP or app passwords. Ask your Google Workspace admin. Gmail says: "
             u"[ALERT] Please log in via your web browser"_s,
             C::permission),
        said(E::refusedSearch(u"bad query"_s), u"Gmail could not read this search: bad query"_s, C::query),
        said(E::server(u"System error"_s), u"Gmail said: System error"_s, C::server),
        said(E::passwordRefused(),
             u"Gmail refused the app password. Create a new one at myaccount.google.com/apppasswords (a password "
             u"change revokes them)."_s,
             C::auth),
        said(E::needsAppPassword(),
             u"Gmail needs an app password, not your Google password. Turn on 2-Step Verification, then create one "
             u"at myaccount.google.com/apppasswords."_s,
             C::auth),
        said(E::busy(), u"Gmail is busy with other mail apps; the next check will try again."_s, C::rateLimited),
        said(E::notGmail(), u"This server is not Gmail."_s, C::configuration),
        said(E::noAllMail(),
             u"Gmail did not list All Mail. Check that it is shown in IMAP in Gmail's settings (Labels \u203A Show "
             u"in IMAP)."_s,
             C::configuration),
        said(E::gone(), u"This email is no longer in Gmail (deleted, or in Trash or Spam)."_s, C::notFound),
    });
    // Only a busy server is a throttle (the next check waits longer).
    EXPECT_TRUE(E::busy().isThrottle());
    // A server failure is the near neighbour of busy: both come from Gmail's side, but this one
    // must not lengthen the wait.
    EXPECT_FALSE(E::server(u"System error"_s).isThrottle());
    // Equality looks at what a case carries and not only at which case it is, so a named and an
    // unnamed missing connector differ.
    EXPECT_FALSE(E::noConnector(u"work"_s) == E::noConnector(std::nullopt));
    EXPECT_TRUE(E::noConnector(u"work"_s) == E::noConnector(u"work"_s));
}

TEST(MailErrors, AppleMailSaysEachCaseInItsCategory)
{
    using C = CheckErrorCategory;
    using E = AppleMailError;
    // fromScriptError picks the case by number. -600, -1743 and -1712 come with no text and still
    // get full sentences, each in its own category. -2741 gets no sentence of its own: Mail's text
    // is passed on after "Mail said:" and the category falls to other.
    expectSaid({
        said(E::invalid(u"from: is for Mail from people."_s), u"from: is for Mail from people."_s, C::configuration),
        said(E::noConnector(u"home"_s), u"No Apple Mail connector is named home."_s, C::configuration),
        said(E::noConnector(std::nullopt), u"No Apple Mail connector yet. Add one in Connectors."_s, C::configuration),
        said(E::unknownKind(u"applemail.nope"_s), u"This version does not know the monitor type applemail.nope."_s,
             C::configuration),
        said(E::fromScriptError(-2741, u"Expected end of line"_s), u"Mail said: Expected end of line"_s, C::other),
        said(E::fromScriptError(-600, std::nullopt),
             u"Mail is not open. Quenlark reads Mail only while it runs, and never opens it."_s, C::configuration),
        said(E::fromScriptError(-1743, std::nullopt),
             u"Quenlark has not been allowed to read Mail yet: open Mail, then in Connectors choose + \u203A Apple "
             u"Mail and press Test connector."_s,
             C::permission),
        said(E::fromScriptError(-1712, std::nullopt), u"Mail took too long to answer; the next check will try again."_s,
             C::timeout),
        said(E::gone(), u"This message is no longer in that mailbox (moved or deleted)."_s, C::notFound),
        said(E::unreadable(), u"Mail answered in a form Quenlark cannot read, so nothing was compared."_s, C::other),
        said(E::unavailable(),
             u"Apple Mail exists only on macOS, so there is no Mail to read here; watch mail with the Gmail "
             u"connector (IMAP)."_s,
             C::configuration),
    });
    // The timeout's sentence promises another try at the next check, much as Gmail's busy does,
    // yet it is not a throttle and so asks for no longer wait.
    EXPECT_FALSE(E::fromScriptError(-1712, std::nullopt).isThrottle());
}

TEST(MailErrors, IMAPSaysEachCaseInItsCategory)
{
    using C = CheckErrorCategory;
    using E = IMAPError;
    // Kept in a variable because the checks after the list read its parts again.
    const IMAPError signIn = E::no(u"LOGIN"_s, u"AUTHENTICATIONFAILED"_s, u"Invalid credentials"_s);
    // The arguments of no() are command, server code and text. The code never shows in the
    // sentence but steers the category: LOGIN with AUTHENTICATIONFAILED is auth, while LOGIN with
    // UNAVAILABLE stays server, so a server that is briefly down is not reported as a wrong
    // password.
    expectSaid({
        said(E::no(u"SELECT"_s, std::nullopt, u"no such mailbox"_s), u"The mail server refused SELECT: no such mailbox"_s,
             C::server),
        said(signIn, u"The mail server refused LOGIN: Invalid credentials"_s, C::auth),
        said(E::no(u"LOGIN"_s, u"UNAVAILABLE"_s, u"try later"_s), u"The mail server refused LOGIN: try later"_s,
             C::server),
        said(E::bad(u"UID SEARCH"_s, u"Could not parse command"_s),
             u"The mail server did not accept UID SEARCH: Could not parse command"_s, C::server),
        said(E::bye(u"shutting down"_s), u"The mail server ended the connection: shutting down"_s, C::server),
        said(E::unreadable(u"a malformed literal"_s),
             u"The mail server sent a malformed literal, which could not be read."_s, C::server),
        said(E::notReadOnly(u"STORE"_s), u"Quenlark only reads mail, so it did not send STORE."_s, C::other),
    });
    // The command and the server's code travel with the case.
    EXPECT_EQ(signIn.command(), u"LOGIN"_s);
    // The sentence leaves the code out, so only this accessor shows that it was kept.
    EXPECT_EQ(signIn.code(), u"AUTHENTICATIONFAILED"_s);
    EXPECT_EQ(signIn.text(), u"Invalid credentials"_s);
    // Command and text match here, so both errors read the same to a user; the differing code
    // alone must make them unequal.
    EXPECT_FALSE(signIn == E::no(u"LOGIN"_s, u"UNAVAILABLE"_s, u"Invalid credentials"_s));
    EXPECT_TRUE(E::bad(u"UID SEARCH"_s, u"x"_s) == E::bad(u"UID SEARCH"_s, u"x"_s));
}
