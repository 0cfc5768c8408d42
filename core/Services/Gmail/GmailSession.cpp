/*
 * Runs Gmail work inside a signed-in IMAP session and turns what goes wrong there into errors
 * worded for the user. GmailMailbox::read takes the account's turn, runs the caller's body between
 * login and logout, and hands an IMAPError to GmailError::fromIMAP, which picks a kind; rows()
 * gives that kind its category and sentence. Beside this sit small helpers for host names, a
 * thread's web address, the account's edition and finding All Mail.
 */
#include "Services/Gmail/GmailProvider.h"

#include "Connectors/LocalConnectors.h"

#include <QtCore/QUrlQuery>

using namespace Qt::StringLiterals;

QString GmailHosts::imap()
{
    return u"imap.gmail.com"_s;
}

QString GmailHosts::appPasswords()
{
    return u"myaccount.google.com/apppasswords"_s;
}

GmailError GmailError::fromIMAP(const IMAPError &error)
{
    switch (error.kind()) {
    case IMAPError::Kind::bad:
        // BAD to a search means the server could not parse the query, which the user can mend; to
        // another command it is passed on as the server's own words.
        return error.command() == u"UID SEARCH" ? refusedSearch(error.text()) : server(error.text());
    case IMAPError::Kind::bye:
        return busy();
    case IMAPError::Kind::unreadable:
        return server(u"an answer that could not be read ("_s + error.text() + u')');
    case IMAPError::Kind::notReadOnly:
        return invalid(error.text() + u" is not sent: Quenlark only reads mail."_s);
    case IMAPError::Kind::no:
        break;
    }
    const QString lower = error.text().toLower();
    const QString code = error.code().value_or(QString());
    const bool login = error.command() == u"LOGIN";
    // Tested before the login cases: a LOGIN turned down for too many connections would otherwise
    // end as passwordRefused and have the user replace a good password.
    if (lower.contains(u"too many simultaneous"_s) || lower.contains(u"throttl"_s) || code.startsWith(u"THROTTLED"_s)
        || code.startsWith(u"OVERQUOTA"_s))
        return busy();
    if (login && lower.contains(u"application-specific password"_s))
        return needsAppPassword();
    if (login && (lower.contains(u"imap"_s) || code.startsWith(u"WEBALERT"_s) || lower.contains(u"web browser"_s)))
        return turnedOff(error.text());
    // Takes whatever LOGIN failure is left, so a more specific login case has to be tested above
    // this line.
    if (login || code.startsWith(u"AUTHENTICATIONFAILED"_s))
        return passwordRefused();
    if (error.command() == u"UID SEARCH")
        return refusedSearch(error.text());
    return server(error.text());
}

const GmailError::Rows &GmailError::rows()
{
    using C = CheckErrorCategory;
    static const Rows table{
        invalidRow(),
        // Named: "No Gmail connector is named <name>."; none saved: "… Add one in Settings › Connectors."
        {Kind::noConnector, C::configuration,
         [](const GmailError &e) { return e.m_name ? namedNoConnectorSentence(e) : listedNoConnectorSentence(e); }},
        unknownKindRow(),
        {Kind::turnedOff, C::permission,
         [](const GmailError &e) -> QString {
             return u"Your organization has turned off IMAP or app passwords. Ask your Google Workspace admin. Gmail "
                    u"says: "_s + e.m_text;
         }},
        {Kind::refusedSearch, C::query,
         [](const GmailError &e) -> QString { return u"Gmail could not read this search: "_s + e.m_text; }},
        {Kind::server, C::server, [](const GmailError &e) -> QString { return u"Gmail said: "_s + e.m_text; }},
        {Kind::passwordRefused, C::auth,
         [](const GmailError &) -> QString {
             return u"Gmail refused the app password. Create a new one at "_s + GmailHosts::appPasswords()
                    + u" (a password change revokes them)."_s;
         }},
        {Kind::needsAppPassword, C::auth,
         [](const GmailError &) -> QString {
             return u"Gmail needs an app password, not your Google password. Turn on 2-Step Verification, then "
                    u"create one at "_s + GmailHosts::appPasswords() + u'.';
         }},
        {Kind::busy, C::rateLimited,
         [](const GmailError &) -> QString { return u"Gmail is busy with other mail apps; the next check will try again."_s; }},
        {Kind::notGmail, C::configuration, [](const GmailError &) -> QString { return u"This server is not Gmail."_s; }},
        {Kind::noAllMail, C::configuration,
         [](const GmailError &) -> QString {
             return u"Gmail did not list All Mail. Check that it is shown in IMAP in Gmail's settings (Labels \u203A "
                    u"Show in IMAP)."_s;
         }},
        {Kind::gone, C::notFound,
         [](const GmailError &) -> QString {
             return u"This email is no longer in Gmail (deleted, or in Trash or Spam)."_s;
         }},
    };
    return table;
}

std::optional<QUrl> GmailAccount::threadURL(quint64 thread) const
{
    QUrl url;
    url.setScheme(u"https"_s);
    url.setHost(u"mail.google.com"_s);
    url.setPath(u"/mail/"_s);
    QUrlQuery query;
    query.addQueryItem(u"authuser"_s, email);
    url.setQuery(query);
    // The web page names a thread in hexadecimal: thread 255 becomes all/ff.
    url.setFragment(u"all/"_s + QString::number(thread, 16));
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString GmailAccount::edition() const
{
    const QStringList pieces = email.split(u'@', Qt::SkipEmptyParts);
    if (!pieces.isEmpty()) {
        const QString domain = pieces.last().toLower();
        if (domain == u"gmail.com" || domain == u"googlemail.com")
            return u"Gmail"_s;
    }
    return u"Google Workspace"_s;
}

IMAPTurns &GmailProvider::turns()
{
    // One object for the whole process, so sessions started from different providers or mailboxes
    // still take turns on the same account.
    static IMAPTurns shared;
    return shared;
}

void GmailMailbox::read(const std::function<void(IMAPSession &)> &body) const
{
    try {
        // The turn is keyed by the lower-cased address, so two spellings of one account do not
        // count as two.
        GmailProvider::turns().run(account.email.toLower(), [&] {
            std::unique_ptr<IMAPSession> open = IMAPSession::open(*imap, GmailHosts::imap(), 993, 20);
            try {
                if (!open->capability().contains(u"X-GM-EXT-1"_s))
                    throw GmailError::notGmail();
                open->login(account.email, account.password);
                body(*open);
            } catch (...) {
                // Reached from the extension check, a failed login and the body alike: the
                // connection is closed without a logout, and the error goes on to the outer catch,
                // which rewords only an IMAPError.
                open->close();
                throw;
            }
            // The body has finished by now, so a failed sign-out is dropped and does not turn a
            // good read into an error.
            try {
                open->logout();
            } catch (const QuenlarkError &) {
            }
            open->close();
        });
    } catch (const IMAPError &error) {
        throw GmailError::fromIMAP(error);
    }
}

QString GmailProvider::allMail(IMAPSession &session)
{
    for (const IMAPSession::Mailbox &box : session.list()) {
        // Found by its attribute because the mailbox name follows the account's language. The
        // comparison is with the lower-case form, so the list has to hold attributes in lower
        // case.
        if (box.attributes.contains(u"\\all"_s))
            return box.name;
    }
    throw GmailError::noAllMail();
}
