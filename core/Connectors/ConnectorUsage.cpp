/*
 * Posts a small usage note when a connector is added, and keeps the settings that permit it.
 * connectorAdded asks for a report, which exists only if sharing is on and the provider is in the
 * catalogue, then hands it to a background pool where send posts it and retries once. The sharing
 * answer and the monthly install id live in a preferences object that copies of ConnectorUsage
 * share through a pointer; the QSettings version guards itself with a mutex. The same production
 * test picks the service address and marks the page for requesting a connector.
 */
#include "Connectors/ConnectorUsage.h"

#include "Connectors/ConnectorProviders.h"
#include "Support/Text.h"
#include "Transports/HTTP.h"
#include "Support/JSONValue.h"

#include <QtCore/QPromise>
#include <QtCore/QSettings>
#include <QtCore/QThreadPool>
#include <QtCore/QTimeZone>

#include <thread>

// ---------------------------------------------------------------- preferences

SettingsPreferences::SettingsPreferences() : m_settings(std::make_unique<QSettings>()) {}

SettingsPreferences::SettingsPreferences(const QString &path)
    : m_settings(std::make_unique<QSettings>(path, QSettings::IniFormat))
{
}

// Defined here because the header only forward-declares QSettings, and unique_ptr needs the
// complete type to delete it.
SettingsPreferences::~SettingsPreferences() = default;

bool SettingsPreferences::boolForKey(const QString &key) const
{
    // One QSettings object is shared between threads, so each access takes the lock. QMutex is not
    // recursive: a method holding it must not call another method of this class.
    QMutexLocker lock(&m_mutex);
    const QVariant value = m_settings->value(key);
    // QSettings hands back INI booleans as the text "true" / "false".
    if (value.typeId() == QMetaType::QString)
        return value.toString() == u"true" || value.toString() == u"1";
    // A missing key gives an invalid QVariant, which toBool turns into false.
    return value.toBool();
}

std::optional<QString> SettingsPreferences::stringForKey(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const QVariant value = m_settings->value(key);
    // Only a missing key counts as none; a stored empty text comes back as an empty string.
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

void SettingsPreferences::set(const QVariant &value, const QString &key)
{
    QMutexLocker lock(&m_mutex);
    if (value.isValid())
        m_settings->setValue(key, value);
    else
        m_settings->remove(key);
    // Writes the change out now rather than when the event loop next gets to it, so a short-lived
    // command leaves it on disk.
    m_settings->sync();
}

void SettingsPreferences::removeObject(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    m_settings->remove(key);
    m_settings->sync();
}

// ---------------------------------------------------------------- service addresses

#ifndef QUENLARK_USAGE_API_URL
#define QUENLARK_USAGE_API_URL "https://usage.quenlark.app/"
#endif
#ifndef QUENLARK_USAGE_STAGING_API_URL
#define QUENLARK_USAGE_STAGING_API_URL "https://usage.staging.quenlark.app/"
#endif
#ifndef QUENLARK_WEBSITE_URL
#define QUENLARK_WEBSITE_URL "https://quenlark.app/"
#endif

UsageService UsageService::deployment()
{
    // The values are positional, production, staging, website, and share one type, so swapping two
    // would still compile. QStringLiteral needs each macro to expand to a quoted string literal.
    return UsageService{QUrl(QStringLiteral(QUENLARK_USAGE_API_URL)), QUrl(QStringLiteral(QUENLARK_USAGE_STAGING_API_URL)),
                        QUrl(QStringLiteral(QUENLARK_WEBSITE_URL))};
}

namespace {

// The base with one more path component, whether or not it ends in "/".
QUrl appendingPath(const QUrl &base, const QString &component)
{
    QUrl url = base;
    QString path = url.path();
    // A path of "/v1" and the component "usage" give "/v1/usage", as "/v1/" does. An empty path
    // becomes "/usage".
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + component);
    return url;
}

QThreadPool &reportPool()
{
    // Reports wait for their retry on a thread of their own rather than hold
    // a thread of the shared pool. The pool is joined when the process ends,
    // so a command that adds a connector and exits still sends its note.
    static QThreadPool pool;
    // Initialising a static runs the lambda once, even if several threads arrive together, so the
    // limits are set before the pool is first handed out.
    static const bool configured = [] {
        // With two threads, a third report queues until one of the others is through, its retry
        // pause included.
        pool.setMaxThreadCount(2);
        pool.setExpiryTimeout(10000);
        return true;
    }();
    Q_UNUSED(configured);
    return pool;
}

} // namespace

// ---------------------------------------------------------------- reports

QByteArray ConnectorUsage::Report::encoded() const
{
    // The member names must stay the same as those decode looks up.
    const JSONObject object{
        {QStringLiteral("installId"), JSONValue::fromString(installId)},
        {QStringLiteral("provider"), JSONValue::fromString(provider)},
        {QStringLiteral("version"), JSONValue::fromString(version)},
    };
    return JSONValue::fromObject(object).data(JSONFormat::compact);
}

std::optional<ConnectorUsage::Report> ConnectorUsage::Report::decode(const QByteArray &bytes)
{
    const auto value = JSONValue::parse(bytes);
    // Exactly three members, together with the three lookups below, leaves no room for an extra
    // name.
    if (!value || !value->isObject() || value->objectValue().size() != 3)
        return std::nullopt;
    const JSONValue *provider = value->member(u"provider");
    const JSONValue *version = value->member(u"version");
    const JSONValue *installId = value->member(u"installId");
    if (!provider || !version || !installId || !provider->isString() || !version->isString() || !installId->isString())
        return std::nullopt;
    return Report{provider->stringValue(), version->stringValue(), installId->stringValue()};
}

// The address is worked out once from the identity and the service, neither of which is kept. An
// empty sleeper is replaced by a real wait, so send can call m_sleep without checking it.
ConnectorUsage::ConnectorUsage(const AppIdentity &identity, QString version, std::shared_ptr<UsagePreferences> defaults,
                               std::shared_ptr<HTTPFetching> http, NowFunction now, std::function<QUuid()> newID,
                               std::chrono::milliseconds retryDelay, Sleeper sleep, const UsageService &service)
    : m_defaults(std::move(defaults))
    , m_endpoint(appendingPath(api(identity, service), QStringLiteral("usage/connector-added")))
    , m_version(std::move(version))
    , m_http(std::move(http))
    , m_now(std::move(now))
    , m_newID(std::move(newID))
    , m_retryDelay(retryDelay)
    , m_sleep(sleep ? std::move(sleep) : Sleeper([](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); }))
{
}

std::shared_ptr<ConnectorUsage> ConnectorUsage::standard(QString version)
{
    return std::make_shared<ConnectorUsage>(AppIdentity::current(), std::move(version),
                                            std::make_shared<SettingsPreferences>(),
                                            std::make_shared<URLSessionFetcher>(15));
}

// An unanswered question reads as false, so sharing stays off until setSharing(true).
bool ConnectorUsage::isSharing() const { return m_defaults->boolForKey(sharingKey); }

void ConnectorUsage::setSharing(bool share)
{
    m_defaults->set(share, sharingKey);
    m_defaults->set(true, invitationKey);
    // Saying yes again leaves the stored id and month alone, so the id does not change within the
    // month.
    if (!share) {
        m_defaults->removeObject(installIDKey);
        m_defaults->removeObject(installMonthKey);
    }
}

QString ConnectorUsage::month(const QDateTime &time)
{
    // Converting to UTC first makes the month change at the same moment everywhere: 01:30 on 1
    // April 2025 at UTC+2 is still 31 March in UTC and gives "2025-03". An invalid time gives
    // "0000-00".
    const QDate date = time.toUTC().date();
    const int year = date.isValid() ? date.year() : 0;
    const int month = date.isValid() ? date.month() : 0;
    return QStringLiteral("%1-%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
}

QString ConnectorUsage::installID() const
{
    const QString current = month(m_now());
    const auto storedMonth = m_defaults->stringForKey(installMonthKey);
    const auto storedID = m_defaults->stringForKey(installIDKey);
    // Both values must be present and the month must be equal, not merely later, so a clock set
    // back to an earlier month also leads to a new id.
    if (storedMonth == current && storedID)
        return *storedID;
    const QString id = m_newID().toString(QUuid::WithoutBraces).toLower();
    // The id is stored before its month. If the process stops in between, the old month stays and
    // the next call makes a fresh id; the other order could pass off last month's id as current.
    m_defaults->set(id, installIDKey);
    m_defaults->set(current, installMonthKey);
    return id;
}

std::optional<ConnectorUsage::Report> ConnectorUsage::report(const QString &provider) const
{
    // Both refusals come before installID(), which writes to the preferences, so a refused report
    // leaves no id behind.
    if (!isSharing())
        return std::nullopt;
    if (!ProviderFacts::named(provider))
        return std::nullopt;
    return Report{provider, m_version, installID()};
}

std::optional<QFuture<bool>> ConnectorUsage::connectorAdded(const QString &provider) const
{
    // The report is settled on the caller's thread; the background task reads no preferences.
    const auto made = report(provider);
    if (!made)
        return std::nullopt;
    // QPromise can only be moved, so a shared pointer lets a copyable task hold it.
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    // Started before the task is queued, so the caller's future already counts as running while
    // the report waits for a thread.
    promise->start();
    // The task keeps its own copy of the fetcher and settings it needs, so it
    // outlives this object safely.
    reportPool().start([usage = *this, report = *made, promise] {
        // The result has to be added before finish, since a finished promise takes no more
        // results.
        promise->addResult(usage.send(report));
        promise->finish();
    }, -1);
    return future;
}

bool ConnectorUsage::send(const Report &report) const
{
    const QByteArray body = report.encoded();
    if (body.isEmpty())
        return false;
    const HTTPHeaders headers{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    // An empty status stands for a post that threw, which keeps it apart from an answer with an
    // error status.
    auto post = [&]() -> std::optional<int> {
        try {
            return m_http->post(m_endpoint, headers, body).status;
        } catch (const std::exception &) {
            return std::nullopt; // no reply at all
        }
    };
    std::optional<int> status = post();
    // A 503 or no reply leads to one pause and a second post, whose outcome is final. A 404 is not
    // retried and returns false at once.
    if (!status || *status >= 500) {
        m_sleep(m_retryDelay);
        status = post();
    }
    return status && *status >= 200 && *status <= 299;
}

QUrl ConnectorUsage::api(const AppIdentity &identity, const UsageService &service)
{
    return identity.isProduction() ? service.productionAPI : service.stagingAPI;
}

QUrl ConnectorUsage::requestPage(const QString &search, const AppIdentity &identity, const UsageService &service)
{
    const QString text = [&] {
        qsizetype start = 0;
        qsizetype end = search.size();
        while (start < end && Text::isWhiteSpace(search[start].unicode()))
            ++start;
        // The end > start test stops this loop where the first one stopped, so a search of blanks
        // alone becomes empty and adds no "q" item. Blanks between words are kept.
        while (end > start && Text::isWhiteSpace(search[end - 1].unicode()))
            --end;
        return search.mid(start, end - start);
    }();
    QList<URLEncoding::QueryItem> items;
    if (!text.isEmpty())
        items.append({QStringLiteral("q"), text});
    // Outside production the page is told to use staging: "  my tool " then gives the items q =
    // "my tool" and api = "staging".
    if (!identity.isProduction())
        items.append({QStringLiteral("api"), QStringLiteral("staging")});
    const QUrl page = appendingPath(service.website, QStringLiteral("connectors/request/"));
    // Items that cannot be encoded (a broken surrogate) fall back to the bare page.
    return URLEncoding::url(page, items).value_or(page);
}
