/*
 * Works out where a Langfuse instance lives, builds the client that signs in to it, and words its
 * failures. LangfusePlace::from reduces a region or a typed address to one base URL. The client
 * sends its API calls below that base, and page() and trace() build links on it. The place must be
 * initialized before the REST client, which reads its base. Failed replies become sentences
 * through the static error functions, and the host of refused keys is filled in later, by the
 * client's get().
 */
#include "Services/Langfuse/LangfuseClient.h"

#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

// Each sentence is built around the error's one text, whose meaning depends on the kind: a host
// for refused keys, a reason for something not allowed, the thing asked for when it was not found.
const LangfuseError::Rows &LangfuseError::rows()
{
    static const Rows table{
        noConnectorRow(),
        invalidRow(),
        {Kind::keysRefused, CheckErrorCategory::auth,
         [](const LangfuseError &e) -> QString {
             return u"Langfuse ("_s + e.m_text
                    + u") refused the keys. Check both were copied whole from the same pair, were not deleted, and "
                      u"that the region is the one your project lives in: keys work only there."_s;
         }},
        {Kind::notAllowed, CheckErrorCategory::permission,
         [](const LangfuseError &e) -> QString {
             return u"Not allowed: "_s + e.m_text + u". Use a project's keys (Project Settings \u203A API Keys)."_s;
         }},
        refusedRow(),
        {Kind::notFound, CheckErrorCategory::notFound,
         [](const LangfuseError &e) -> QString { return e.m_text + u" was not found on this Langfuse."_s; }},
        unknownKindRow(),
    };
    return table;
}

// A "message" of "Invalid request" with "error" reasons "bad limit" and "bad name" gives "Invalid
// request: bad limit; bad name". Blank texts are left out, and a body that is not a JSON object
// gives nothing.
std::optional<QString> LangfuseError::message(QByteArrayView body)
{
    const std::optional<JSONValue> root = JSONValue::parse(body);
    if (!root || !root->isObject())
        return std::nullopt;
    const auto blank = [](const QString &text) { return Text::trimmedWhitespaceAndNewlines(text).isEmpty(); };
    QStringList reasons;
    if (const JSONValue *list = root->member(u"error"); list && list->isArray()) {
        for (const JSONValue &reason : list->arrayValue()) {
            const JSONValue *text = reason.isObject() ? reason.member(u"message") : nullptr;
            // One reason with a message of another type, such as a number, discards the whole
            // list, including reasons already collected. Only the top message can then remain.
            if (text && !text->isNull() && !text->isString()) {
                reasons.clear();
                break;
            }
            if (text && text->isString() && !blank(text->stringValue()))
                reasons.append(text->stringValue());
        }
    }
    std::optional<QString> top;
    if (const JSONValue *text = root->member(u"message"); text && text->isString() && !blank(text->stringValue()))
        top = text->stringValue();
    if (!reasons.isEmpty())
        return (top ? *top + u": "_s : QString()) + reasons.join(u"; "_s);
    return top;
}

std::optional<RESTError<LangfuseError>> LangfuseError::notData(const HTTPReply &reply)
{
    const auto type = reply.header(u"Content-Type");
    // Looks for the type inside the header, since a value may carry more, as in "text/html;
    // charset=utf-8". A reply without the header passes.
    if (type && type->toLower().contains(u"text/html"_s))
        return LangfuseError::invalid(
            u"The address answered with a web page, not Langfuse's API. Check it is your Langfuse's address."_s);
    return std::nullopt;
}

RESTError<LangfuseError> LangfuseError::failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                                const std::optional<QString> &said,
                                                const std::optional<QString> &about, const RESTRedactor &)
{
    // The classified kind is looked at first; the bare status counts only for kinds that this
    // switch leaves alone.
    switch (classified.kind()) {
    case HTTPFetchError::Kind::forbidden:
        return notAllowed(said.value_or(u"these keys may not read it"_s));
    // No host is known in this static function, so it stays empty until LangfuseClient::get
    // catches the error and throws it again with the place's host. A call made straight on the
    // REST client would keep the empty host.
    case HTTPFetchError::Kind::unauthorized:
        return keysRefused(QString());
    case HTTPFetchError::Kind::notFound:
        // Without a name for what was asked, the sentence would have no subject, so the classified
        // error is kept.
        if (about)
            return notFound(*about);
        return classified;
    default:
        break;
    }
    if (reply.status == 400 || reply.status == 422)
        return refused(said.value_or(u"the request is not valid"_s));
    return classified;
}

// ---------------------------------------------------------------- regions

const QList<LangfuseRegion> &LangfuseRegions::allCases()
{
    // Both fromRawValue and LangfusePlace::region search this list, so a region missing here would
    // never be recognized.
    static const QList<LangfuseRegion> list{LangfuseRegion::eu, LangfuseRegion::us, LangfuseRegion::jp,
                                            LangfuseRegion::hipaa};
    return list;
}

QString LangfuseRegions::rawValue(LangfuseRegion region)
{
    switch (region) {
    case LangfuseRegion::eu:
        return u"eu"_s;
    case LangfuseRegion::us:
        return u"us"_s;
    case LangfuseRegion::jp:
        return u"jp"_s;
    case LangfuseRegion::hipaa:
        return u"hipaa"_s;
    }
    return u"eu"_s;
}

// The match is case-sensitive; LangfusePlace::from lowers the text before it calls this.
std::optional<LangfuseRegion> LangfuseRegions::fromRawValue(QStringView text)
{
    for (const LangfuseRegion region : allCases()) {
        if (text == rawValue(region))
            return region;
    }
    return std::nullopt;
}

QString LangfuseRegions::host(LangfuseRegion region)
{
    // The EU region has the bare host, the others put their raw value in front: us gives
    // us.cloud.langfuse.com.
    return region == LangfuseRegion::eu ? u"cloud.langfuse.com"_s : rawValue(region) + u".cloud.langfuse.com"_s;
}

QString LangfuseRegions::title(LangfuseRegion region)
{
    const QString name = region == LangfuseRegion::jp      ? u"Japan"_s
                         : region == LangfuseRegion::hipaa ? u"HIPAA"_s
                                                           : rawValue(region).toUpper();
    return name + u" ("_s + host(region) + u")"_s;
}

// ---------------------------------------------------------------- the place

LangfusePlace LangfusePlace::from(const QString &regionText, const QString &addressText)
{
    const QString address = Text::trimmedWhitespaceAndNewlines(addressText);
    // With an address given, the region text is not even looked at, so an unknown region raises no
    // error then.
    if (!address.isEmpty()) {
        const QString notAddress = address + u" is not an address, like https://langfuse.example.com."_s;
        // A bare host such as langfuse.example.com is read as https. Strict mode refuses malformed
        // text instead of repairing it.
        const QUrl url(address.contains(u"://"_s) ? address : u"https://"_s + address, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
            throw LangfuseError::invalid(notAddress);
        const QString scheme = url.scheme().toLower();
        const QString host = url.host().toLower();
        // The keys travel in every request: plain http only to this computer,
        // and never with a user part that could hide the real host.
        const bool local = host == u"localhost"_s || host == u"127.0.0.1"_s;
        if (!(scheme == u"https"_s || (scheme == u"http"_s && local)) || !url.userInfo().isEmpty())
            throw LangfuseError::invalid(u"Use an https:// address: the keys must not travel in clear."_s);
        QStringList kept;
        // Lets a page address copied from the browser serve as the base: /tools/project/abc keeps
        // only /tools, because everything from the first of these three pieces on is dropped.
        for (const QString &piece : url.path().split(u'/', Qt::SkipEmptyParts)) {
            if (piece == u"project"_s || piece == u"api"_s || piece == u"auth"_s)
                break;
            kept.append(piece);
        }
        // Built anew from the checked parts, so a query or fragment in the typed address does not
        // reach the base, and the path never ends in "/".
        QUrl base;
        base.setScheme(scheme);
        base.setHost(host);
        // A missing port reads as -1, which setPort takes as no port.
        base.setPort(url.port());
        base.setPath(kept.isEmpty() ? QString() : u"/"_s + kept.join(u'/'));
        if (!base.isValid())
            throw LangfuseError::invalid(address + u" is not an address."_s);
        return LangfusePlace{base};
    }
    // " US " reads as us, and a blank region falls back to the EU.
    const QString region = Text::trimmedSpacesAndTabs(regionText).toLower();
    if (region.isEmpty())
        return LangfusePlace{QUrl(u"https://"_s + LangfuseRegions::host(LangfuseRegion::eu))};
    const auto known = LangfuseRegions::fromRawValue(region);
    if (!known)
        throw LangfuseError::invalid(
            u"Pick the Langfuse Cloud region your project lives in, or give your own Langfuse's address."_s);
    return LangfusePlace{QUrl(u"https://"_s + LangfuseRegions::host(*known))};
}

std::optional<LangfuseRegion> LangfusePlace::region() const
{
    // The whole text must match, so a port or a folder on a cloud host gives no region. A cloud
    // address typed by hand does match once from() has cut its page path away.
    const QString text = base.toString(QUrl::FullyEncoded);
    for (const LangfuseRegion region : LangfuseRegions::allCases()) {
        if (text == u"https://"_s + LangfuseRegions::host(region))
            return region;
    }
    return std::nullopt;
}

QString LangfusePlace::host() const
{
    const QString name = base.host().isEmpty() ? base.toString(QUrl::FullyEncoded) : base.host();
    return base.port() >= 0 ? name + u':' + QString::number(base.port()) : name;
}

std::optional<QString> LangfusePlace::page(const QStringList &segments,
                                           const QList<std::pair<QString, std::optional<QString>>> &query) const
{
    QStringList encoded;
    for (const QString &segment : segments) {
        // Percent-encoding leaves dots as they are, so ".." would climb out of the intended path,
        // and an empty segment would leave a double slash.
        if (segment.isEmpty() || segment == u"."_s || segment == u".."_s)
            return std::nullopt;
        // Encoding each segment alone turns a "/" inside an id into %2F, so it cannot split into
        // two segments.
        encoded.append(QString::fromLatin1(QUrl::toPercentEncoding(segment, "@")));
    }
    QString text = base.toString(QUrl::FullyEncoded);
    // The base is a public field and may be set without from(), so a closing "/" is removed before
    // the next one is added.
    while (text.endsWith(u'/'))
        text.chop(1);
    text += u'/' + encoded.join(u'/');
    if (!query.isEmpty()) {
        QStringList items;
        // A pair without a value gives the name alone, while an empty value gives "name=".
        for (const auto &[name, value] : query)
            items.append(QString::fromLatin1(QUrl::toPercentEncoding(name))
                         + (value ? u"="_s + QString::fromLatin1(QUrl::toPercentEncoding(*value)) : QString()));
        text += u'?' + items.join(u'&');
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url.toString(QUrl::FullyEncoded);
}

std::optional<QString> LangfusePlace::trace(const QString &trace, const std::optional<QString> &project,
                                            const std::optional<QString> &observation) const
{
    // The link needs the project's id. Project p1, trace t1 and observation o1 give
    // /project/p1/traces/t1?observation=o1 below the base; without an observation there is no
    // query.
    if (!project)
        return std::nullopt;
    QList<std::pair<QString, std::optional<QString>>> query;
    if (observation)
        query.append({u"observation"_s, *observation});
    return page({u"project"_s, *project, u"traces"_s, trace}, query);
}

// ---------------------------------------------------------------- the client

LangfuseClient::LangfuseClient(LangfusePlace where, const QString &publicKey, const QString &secretKey,
                               std::shared_ptr<HTTPFetching> http)
    : place(std::move(where)), publicKey(publicKey),
      rest(place.base,
           HTTPHeaders{{u"Authorization"_s,
                        u"Basic "_s + QString::fromLatin1((publicKey + u':' + secretKey).toUtf8().toBase64())}},
           {secretKey, QString::fromLatin1((publicKey + u':' + secretKey).toUtf8().toBase64())}, std::move(http))
{
}

namespace {

struct LangfuseProjects : Wire::Record<LangfuseProjects> {
    QList<LangfuseProject> data;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"data", &LangfuseProjects::data)); }
};

} // namespace

// Goes through get(), so refused keys are reported with the host. An empty list means the keys
// were accepted but belong to no project, and gets its own error; otherwise the first project
// counts.
LangfuseProject LangfuseClient::project() const
{
    const auto projects = get<LangfuseProjects>(u"projects"_s, {}, u"The keys' project"_s);
    if (projects.data.isEmpty())
        throw LangfuseError::invalid(u"These keys reach no project. Use a project's keys (Project Settings \u203A API "
                                     u"Keys), not an organization's."_s);
    return projects.data.first();
}
