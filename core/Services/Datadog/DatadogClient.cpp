/*
 * Holds the Datadog-specific parts of a REST client: error wording, site hosts, key handling and
 * time conversion. Form values become DatadogKeys through fromValues(), and DatadogAPI::client()
 * puts those keys into the headers of a client bound to one site's API host. secret() and
 * fromSecret() are the two directions of the stored key form, which the form fields accept as
 * well. When a request fails, DatadogError::failure() picks the error from the status and the
 * reasons in the body, and rows() supplies the category and sentence for each kind.
 */
#include "Services/Datadog/DatadogClient.h"

#include "Support/WhitespaceAndNewlines.h"

#include <cmath>

using namespace Qt::StringLiterals;

DatadogError DatadogError::notAllowed(QString permission, std::optional<QString> said)
{
    DatadogError e(Kind::notAllowed, std::move(permission));
    e.m_said = std::move(said);
    return e;
}

// The service's reasons travel in m_available, which the sentence for this kind joins with spaces.
DatadogError DatadogError::refused(QStringList reasons)
{
    DatadogError e(Kind::refused);
    e.m_available = std::move(reasons);
    return e;
}

const DatadogError::Rows &DatadogError::rows()
{
    // Each row ties a kind to its category and sentence. What m_text means depends on the kind:
    // the site for the two refused-key rows, the permission for notAllowed, the thing looked for
    // in gone. A factory has to fill it to match.
    static const Rows table{
        invalidRow(),
        {Kind::noConnector, CheckErrorCategory::configuration, listedNoConnectorSentence},
        {Kind::apiKeyRefused, CheckErrorCategory::auth,
         [](const DatadogError &e) -> QString {
             return u"Datadog ("_s + e.m_text
                    + u") refused the API key. Check it was copied whole, has not been revoked, and that the site is "
                      u"the one you sign in to."_s;
         }},
        {Kind::keysRefused, CheckErrorCategory::auth,
         [](const DatadogError &e) -> QString {
             return u"Datadog ("_s + e.m_text
                    + u") refused the keys. Check the application key has not been revoked, and that both keys come "
                      u"from this site."_s;
         }},
        {Kind::notAllowed, CheckErrorCategory::permission,
         [](const DatadogError &e) -> QString {
             return u"Not allowed: the application key needs the "_s + e.m_text
                    + u" permission (a scoped key must list it, and your role must have it)."_s
                    + (e.m_said ? u" Datadog says: "_s + *e.m_said + u"."_s : QString());
         }},
        {Kind::refused, CheckErrorCategory::query,
         [](const DatadogError &e) -> QString {
             return e.m_available.isEmpty() ? u"Datadog refused the query."_s
                                            : u"Datadog refused the query: "_s + e.m_available.join(u' ');
         }},
        {Kind::gone, CheckErrorCategory::notFound,
         [](const DatadogError &e) -> QString {
             return u"This "_s + e.m_text + u" is no longer on Datadog, or no longer visible to your keys."_s;
         }},
        unknownKindRow(),
    };
    return table;
}

namespace {

// The "errors" texts of an error body; empty when the body is not that shape.
QStringList datadogErrorReasons(const QByteArray &body)
{
    const std::optional<JSONValue> root = JSONValue::parse(body);
    if (!root || !root->isObject())
        return {};
    const JSONValue *errors = root->member(u"errors");
    if (!errors || !errors->isArray())
        return {};
    QStringList reasons;
    for (const JSONValue &each : errors->arrayValue()) {
        // One entry that is not text discards the whole list, including reasons already gathered.
        if (!each.isString())
            return {};
        reasons.append(each.stringValue());
    }
    return reasons;
}

} // namespace

RESTError<DatadogError> DatadogError::failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                              const std::optional<QString> &, const std::optional<QString> &about,
                                              const RESTRedactor &redacts)
{
    QStringList reasons;
    // Reasons are redacted before any branch uses them, because the service's text may repeat
    // parts of the request.
    for (const QString &reason : datadogErrorReasons(reply.body))
        reasons.append(redacts(reason));
    const int status = reply.status;
    if (status == 400)
        return refused(reasons);
    if (status == 403) {
        // "Forbidden" merely repeats the status, so it is dropped in any letter case. From
        // "Forbidden" and "Missing scope" the second remains; if nothing remains, the error
        // carries no reason.
        QStringList kept;
        for (const QString &reason : reasons) {
            if (reason.compare(u"Forbidden"_s, Qt::CaseInsensitive) != 0)
                kept.append(reason);
        }
        return HTTPFetchError::forbidden(kept.isEmpty() ? std::nullopt : std::optional(kept.join(u' ')));
    }
    if (status == 429) {
        // The reset header counts seconds, so "12" becomes "12s". It is preferred to retry-after,
        // which is passed on as it came, or empty when absent.
        if (const auto reset = reply.header(u"x-ratelimit-reset"))
            return HTTPFetchError::rateLimited(*reset + u"s"_s);
        return HTTPFetchError::rateLimited(reply.header(u"retry-after"));
    }
    // Without a subject there is nothing to name as gone, so such a 404 falls through to the
    // general classification.
    if (status == 404 && about)
        return gone(*about);
    if (status >= 300 && status <= 399)
        return HTTPFetchError::unreadable(u"Datadog answered from another address"_s);
    // Statuses not handled above, 401 among them, keep the error the caller had already worked
    // out.
    return classified;
}

// ---------------------------------------------------------------- sites

const QList<DatadogSite> &DatadogSites::allCases()
{
    // fromRawValue() and DatadogAPI::site() search this list, so a site added to the enum but not
    // here would not be found by either.
    static const QList<DatadogSite> list{DatadogSite::us1, DatadogSite::us3, DatadogSite::us5, DatadogSite::eu,
                                         DatadogSite::ap1, DatadogSite::ap2, DatadogSite::us1fed};
    return list;
}

QString DatadogSites::rawValue(DatadogSite site)
{
    switch (site) {
    case DatadogSite::us1:
        return u"us1"_s;
    case DatadogSite::us3:
        return u"us3"_s;
    case DatadogSite::us5:
        return u"us5"_s;
    case DatadogSite::eu:
        return u"eu"_s;
    case DatadogSite::ap1:
        return u"ap1"_s;
    case DatadogSite::ap2:
        return u"ap2"_s;
    case DatadogSite::us1fed:
        return u"us1-fed"_s;
    }
    // Reached only by a value outside the enum.
    return u"us1"_s;
}

std::optional<DatadogSite> DatadogSites::fromRawValue(QStringView text)
{
    // The match is exact and case-sensitive: "us1-fed" is found, "US1-FED" (the label) is not.
    for (const DatadogSite site : allCases()) {
        if (text == rawValue(site))
            return site;
    }
    return std::nullopt;
}

QString DatadogSites::label(DatadogSite site) { return rawValue(site).toUpper(); }

QString DatadogSites::webHost(DatadogSite site)
{
    switch (site) {
    case DatadogSite::us1:
        return u"app.datadoghq.com"_s;
    case DatadogSite::eu:
        return u"app.datadoghq.eu"_s;
    case DatadogSite::us1fed:
        return u"app.ddog-gov.com"_s;
    default:
        // The remaining sites share one domain and put their raw value in front of it. A new site
        // on another domain needs its own case here and in apiHost().
        return rawValue(site) + u".datadoghq.com"_s;
    }
}

QString DatadogSites::apiHost(DatadogSite site)
{
    switch (site) {
    case DatadogSite::us1:
        return u"api.datadoghq.com"_s;
    case DatadogSite::eu:
        return u"api.datadoghq.eu"_s;
    case DatadogSite::us1fed:
        return u"api.ddog-gov.com"_s;
    default:
        // Where the web host starts with the site's own name, the API host is that host with
        // "api." in front. The three sites above start with "app" instead and are spelled out.
        return u"api."_s + webHost(site);
    }
}

QUrl DatadogSites::api(DatadogSite site) { return QUrl(u"https://"_s + apiHost(site)); }
QUrl DatadogSites::web(DatadogSite site) { return QUrl(u"https://"_s + webHost(site)); }
QString DatadogSites::title(DatadogSite site) { return label(site) + u" ("_s + webHost(site) + u")"_s; }

QString DatadogSites::link(DatadogSite site, const QStringList &components)
{
    QString text = u"https://"_s + webHost(site);
    // Each component is encoded separately, so a slash inside one becomes "%2F" and does not open
    // a further path step.
    for (const QString &component : components)
        text += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(component));
    return text;
}

// ---------------------------------------------------------------- keys

std::optional<DatadogKeys> DatadogKeys::fromSecret(const QString &secret)
{
    // A typed key cannot start with a brace under the character rule, so this tells the stored
    // form from a plain key without parsing.
    if (!secret.startsWith(u'{'))
        return std::nullopt;
    const std::optional<JSONValue> root = JSONValue::parse(secret.toUtf8());
    if (!root || !root->isObject())
        return std::nullopt;
    // Any member that is not text rejects the whole form, which also makes the stringValue() calls
    // below valid. Further text members are tolerated.
    for (const JSONMember &member : root->objectValue()) {
        if (!member.value.isString())
            return std::nullopt;
    }
    const JSONValue *api = root->member(u"api");
    const JSONValue *app = root->member(u"app");
    if (!api || !app)
        return std::nullopt;
    return DatadogKeys{api->stringValue(), app->stringValue()};
}

namespace {

bool datadogHeaderSafe(QStringView key)
{
    // Line breaks fall in the refused range: in a header value they could end the line and begin
    // another. Tab and DEL are refused too.
    for (const QChar c : key) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

QString datadogKeyField(const FormValues &values, const QString &field, const QString &label,
                        bool isAPI)
{
    const QString value = Text::trimmedWhitespaceAndNewlines(values.value(field));
    const QString badCharacter =
        u"The "_s + label + u" is letters, digits and _ only: copy it again from Datadog."_s;
    // Either field may hold the stored form with both keys; isAPI picks the half that belongs to
    // this field.
    if (const auto stored = DatadogKeys::fromSecret(value)) {
        // Kept keys skip the character rule (they were checked when typed),
        // but a pasted stored form must not smuggle a line break into a header.
        const QString key = isAPI ? stored->api : stored->application;
        if (!datadogHeaderSafe(key))
            throw DatadogError::invalid(badCharacter);
        return key;
    }
    // The character loop would let an empty text through, so emptiness needs its own test first.
    if (value.isEmpty())
        throw DatadogError::invalid(u"Paste the "_s + label + u"."_s);
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        const bool fits = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
                          || u == u'_' || u == u'-';
        if (!fits)
            throw DatadogError::invalid(badCharacter);
    }
    return value;
}

} // namespace

DatadogKeys DatadogKeys::fromValues(const FormValues &values)
{
    DatadogKeys keys;
    keys.api = datadogKeyField(values, u"apiKey"_s, u"API key"_s, true);
    keys.application = datadogKeyField(values, u"applicationKey"_s, u"application key"_s, false);
    // Compared after trimming and unpacking, so a key pasted twice is caught even when the
    // surrounding spaces differ.
    if (keys.api == keys.application)
        throw DatadogError::invalid(u"The two keys are the same: the application key is a second, longer key."_s);
    return keys;
}

QString DatadogKeys::secret() const
{
    // The member names must match the ones fromSecret() looks up, or keys already stored could no
    // longer be read.
    JSONObject object;
    object.insert(u"api"_s, JSONValue::fromString(api));
    object.insert(u"app"_s, JSONValue::fromString(application));
    return JSONValue::fromObject(object).serialized(JSONFormat::compact);
}

// fromSecret() checks the structure but not the characters, so this is the test for keys read back
// from storage.
bool DatadogKeys::fitsHeaders() const { return datadogHeaderSafe(api) && datadogHeaderSafe(application); }

// ---------------------------------------------------------------- the client

DatadogClient DatadogAPI::client(DatadogSite site, const DatadogKeys &keys, std::shared_ptr<HTTPFetching> http)
{
    HTTPHeaders headers{{u"DD-API-KEY"_s, keys.api}, {u"DD-APPLICATION-KEY"_s, keys.application}};
    return DatadogClient(DatadogSites::api(site), std::move(headers), {keys.api, keys.application}, std::move(http));
}

DatadogSite DatadogAPI::site(const DatadogClient &client)
{
    // Works back from the client's base address, which client() took from the same api() function.
    // A base that matches no site counts as us1.
    for (const DatadogSite site : DatadogSites::allCases()) {
        if (DatadogSites::api(site) == client.base())
            return site;
    }
    return DatadogSite::us1;
}

std::optional<QString> DatadogTime::epoch(const std::optional<double> &value)
{
    // NaN and infinity are dropped here, before the arithmetic and the cast.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    // Values above 100,000,000,000 are taken as milliseconds: 1,700,000,000,000 becomes
    // 1,700,000,000, while 1,700,000,000 stays as it is. Negative values are always read as
    // seconds.
    double seconds = *value > 100'000'000'000.0 ? *value / 1000.0 : *value;
    // Cuts towards zero, so 1.9 gives 1 and -1.9 gives -1.
    seconds = std::trunc(seconds);
    // Whole seconds that a 64-bit count holds (2^63 is exactly representable).
    if (seconds >= 9223372036854775808.0 || seconds < -9223372036854775808.0)
        return std::nullopt;
    // Converting a double outside the 64-bit range is undefined behaviour in C++, so the range
    // test must stay ahead of this cast.
    return QString::number(static_cast<qint64>(seconds));
}
