/*
 * Turns what the user typed into a checked dbt host and account, builds request URLs from them,
 * and words the failures that come back. DbtCloudPlace::read throws DbtCloudError::invalid on bad
 * input, so a place it returns has an https host and a positive account number that url() can put
 * into the path as it is. Failed replies go through DbtCloudError::failure, which picks an error
 * kind, and the row for that kind in rows() gives its category and sentence.
 */
#include "Services/DbtCloud/DbtCloudClient.h"

#include "REST/SaidText.h"
#include "Support/WhitespaceAndNewlines.h"
#include "Support/Text.h"

using namespace Qt::StringLiterals;

std::optional<QDateTime> DbtCloudNames::time(const std::optional<QString> &text)
{
    // The shortest text accepted is 20 characters, such as "2024-05-01 10:00:00Z": ten for the
    // date, one separator, eight for the time, one for the zone. The test also guarantees that
    // index 10 exists below.
    if (!text || text->size() < 20)
        return std::nullopt;
    QString written = *text;
    if (written[10] == u' ')
        written[10] = u'T';
    // Whole seconds are tried first; a text with a fraction fails there and is read by the second
    // call.
    if (auto whole = ISOTime::readWhole(written))
        return whole;
    return ISOTime::readWithFractions(written);
}

QString DbtCloudNames::readable(const QString &word)
{
    return Text::wordsOfIdentifier(word);
}

// ---------------------------------------------------------------- the error

DbtCloudError DbtCloudError::notAllowed(std::optional<QString> detail)
{
    DbtCloudError e(Kind::notAllowed);
    // The detail is kept apart from the error's main text, so the sentence in rows() can leave out
    // the colon when dbt gave no detail.
    e.m_said = std::move(detail);
    return e;
}

const DbtCloudError::Rows &DbtCloudError::rows()
{
    static const Rows table{
        noConnectorRow(),
        invalidRow(),
        {Kind::notAllowed, CheckErrorCategory::permission,
         [](const DbtCloudError &e) -> QString {
             // With the detail "no access" this begins "Not allowed: no access. Your role";
             // without one it begins "Not allowed. Your role".
             return u"Not allowed"_s + (e.m_said ? u": "_s + *e.m_said : QString())
                    + u". Your role in dbt may not reach this project or job."_s;
         }},
        refusedRow(),
        {Kind::notFound, CheckErrorCategory::notFound,
         [](const DbtCloudError &e) -> QString { return e.m_text + u" was not found, or this token cannot see it."_s; }},
        unknownKindRow(),
        {Kind::tokenRefused, CheckErrorCategory::auth,
         [](const DbtCloudError &) -> QString {
             return u"The token was refused. Check it was not revoked, and that it was made in this account: a "_s
                    u"personal access token works in one account only."_s;
         }},
    };
    return table;
}

std::optional<QString> DbtCloudError::message(QByteArrayView body)
{
    if (auto said = SaidText::at(body, {u"status", u"user_message"}))
        return said;
    return SaidText::at(body, {u"detail"});
}

RESTError<DbtCloudError> DbtCloudError::failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                                const std::optional<QString> &said,
                                                const std::optional<QString> &about, const RESTRedactor &)
{
    switch (classified.kind()) {
    case HTTPFetchError::Kind::unauthorized:
        return tokenRefused();
    case HTTPFetchError::Kind::forbidden:
        // A 403 can also mean a bad token. The words of the reply decide, in any letter case, so
        // the user is told to check the token and not the role.
        if (said && said->toLower().contains(u"invalid token"_s))
            return tokenRefused();
        return notAllowed(said);
    case HTTPFetchError::Kind::rateLimited:
        // The wait already found in the classified error wins. The dbt header is read only when
        // there is none, and without either the error passes on unchanged.
        if (!classified.retryAfter()) {
            if (const auto wait = reply.header(u"x-rate-limit-retry-after-seconds"))
                return HTTPFetchError::rateLimited(wait->trimmed());
        }
        return classified;
    case HTTPFetchError::Kind::notFound:
        // Only a caller that named what it asked for gets the "was not found" sentence; otherwise
        // the general error stays.
        if (about)
            return notFound(*about);
        return classified;
    case HTTPFetchError::Kind::status:
        if (reply.status == 400)
            return refused(said ? *said : u"the request is not valid"_s);
        // A redirect is never followed: the token would go with it.
        if (reply.status >= 300 && reply.status < 400)
            return refused((about ? *about : u"The address"_s) + u" answered with a redirect (HTTP "_s
                           + QString::number(reply.status) + u"), which is not followed"_s);
        return classified;
    default:
        return classified;
    }
}

// ---------------------------------------------------------------- the place

namespace {

// An optional sign and digits within 64 bits.
std::optional<qint64> dbtWholeNumber(const QString &text)
{
    // The sign is taken off first so that the loop sees only digits. "+42" gives 42, "-7" gives
    // -7, and "", "+" and "4 2" give nothing.
    QString digits = text;
    bool negative = false;
    if (digits.startsWith(u'+') || digits.startsWith(u'-')) {
        negative = digits.front() == u'-';
        digits.remove(0, 1);
    }
    if (digits.isEmpty())
        return std::nullopt;
    // toLongLong skips surrounding white space, so the characters are checked here to refuse it.
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    // Digits beyond 64 bits, such as twenty nines, end here.
    if (!ok)
        return std::nullopt;
    return negative ? -value : value;
}

} // namespace

DbtCloudPlace DbtCloudPlace::read(const QString &address, const std::optional<QString> &account)
{
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(address);
    if (trimmed.isEmpty())
        throw DbtCloudError::invalid(u"Paste your dbt access URL, like https://"_s + DbtCloudNames::regionalExample()
                                     + u" or https://"_s + DbtCloudNames::multiTenantHost() + u"."_s);
    const QString written = trimmed.contains(u"://"_s) ? trimmed : u"https://"_s + trimmed;
    const QUrl url(written, QUrl::StrictMode);
    if (!url.isValid() || url.host().toLower().isEmpty())
        throw DbtCloudError::invalid(trimmed + u" is not an address, like https://"_s
                                     + DbtCloudNames::regionalExample() + u"."_s);
    if (url.scheme().toLower() != u"https"_s)
        throw DbtCloudError::invalid(u"Use the https:// address: the token must not travel in clear."_s);
    // Only the host, the port and an account in the path are used below, so a user name, query or
    // fragment is refused instead of being dropped silently.
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        throw DbtCloudError::invalid(trimmed + u" is not an address, like https://"_s
                                     + DbtCloudNames::regionalExample() + u"."_s);
    std::optional<QString> pathAccount;
    // For "/deploy/12345/projects/6" the pieces are deploy, 12345, projects and 6, so the account
    // is 12345. The search ends at the first "deploy" or "accounts", even when nothing follows it.
    const QStringList pieces = url.path().split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (pieces[i] == u"deploy"_s || pieces[i] == u"accounts"_s) {
            if (i + 1 < pieces.size())
                pathAccount = pieces[i + 1];
            break;
        }
    }
    QString accountText;
    // A typed account wins over the one in the address. One made only of white space counts as not
    // given, and a path account is used only if it is a whole number.
    const QString given = account ? Text::trimmedSpacesAndTabs(*account) : QString();
    if (!Text::trimmedWhitespaceAndNewlines(given).isEmpty())
        accountText = given;
    else if (pathAccount && dbtWholeNumber(*pathAccount))
        accountText = *pathAccount;
    else
        throw DbtCloudError::invalid(u"Give the account ID: the number after /deploy/ in any dbt page's address."_s);
    const auto number = dbtWholeNumber(accountText);
    // The path account was checked only for being a number, so zero and negative values of either
    // source are refused here.
    if (!number || *number <= 0)
        throw DbtCloudError::invalid(u"The account ID "_s + accountText + u" is not a number."_s);
    // The host is built anew from scheme, host and port, which leaves the pasted path behind.
    QUrl host;
    host.setScheme(u"https"_s);
    host.setHost(url.host().toLower());
    if (url.port() != -1)
        host.setPort(url.port());
    if (!host.isValid())
        throw DbtCloudError::invalid(trimmed + u" is not an address."_s);
    // Writing the number back gives one form for equal accounts: "+007" becomes "7".
    return DbtCloudPlace{host, QString::number(*number)};
}

QString DbtCloudPlace::detail() const { return host.host() + u" \u00B7 account "_s + account; }

QString DbtCloudPlace::page(const QString &path) const
{
    return host.toString(QUrl::FullyEncoded) + u"/deploy/"_s + account + u"/"_s + path;
}

// ---------------------------------------------------------------- the client

DbtCloudClient::DbtCloudClient(DbtCloudPlace place, const QString &token, std::shared_ptr<HTTPFetching> http)
    : m_place(std::move(place)), m_rest(m_place.host, {{u"Authorization"_s, u"Token "_s + token}}, {token}, std::move(http))
{
}

QString DbtCloudClient::description() const { return u"DbtCloudClient("_s + m_place.detail() + u")"_s; }

QUrl DbtCloudClient::url(const QString &path, const QList<URLEncoding::QueryItem> &query) const
{
    // With account 12345, "runs" becomes api/v2/accounts/12345/runs and gets its closing slash
    // below; an empty path gives the account's own URL.
    const QString full = u"api/v2/accounts/"_s + m_place.account + (path.isEmpty() ? QString() : u"/"_s + path);
    QUrl built = m_rest.url(full);
    if (!path.endsWith(u".json"_s))
        built.setPath(built.path(QUrl::FullyEncoded) + u"/"_s, QUrl::StrictMode);
    if (query.isEmpty())
        return built;
    const auto withQuery = URLEncoding::url(built, query);
    if (!withQuery)
        throw DbtCloudError::invalid(path + u" cannot be sent to dbt as written."_s);
    return *withQuery;
}

URLEncoding::QueryItem DbtCloudClient::related(const QStringList &names)
{
    QStringList quoted;
    // Names are quoted without escaping, so they must not contain a quote or a backslash.
    for (const QString &name : names)
        quoted.append(u'"' + name + u'"');
    return {u"include_related"_s, u"["_s + quoted.join(u',') + u"]"_s};
}
