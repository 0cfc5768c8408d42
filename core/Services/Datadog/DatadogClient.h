#pragma once
// The bottom of the Datadog connector: the seven sites with their API and
// web origins, the key pair and the one text it is stored as, the
// connector's error with its sentences and its mapping of failed replies,
// the client of a key pair on a site, and Datadog's timestamps as epoch text.

#include "REST/ServiceErrors.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <optional>

enum class DatadogErrorKind { invalid, noConnector, apiKeyRefused, keysRefused, notAllowed, refused, gone, unknownKind };

class DatadogError : public ServiceErrorTable<DatadogError, DatadogErrorKind> {
public:
    using Kind = DatadogErrorKind;

    static DatadogError apiKeyRefused(QString site) { return of(Kind::apiKeyRefused, std::move(site)); }
    static DatadogError keysRefused(QString site) { return of(Kind::keysRefused, std::move(site)); }
    static DatadogError notAllowed(QString permission, std::optional<QString> said);
    static DatadogError refused(QStringList reasons);
    static DatadogError gone(QString what) { return of(Kind::gone, std::move(what)); }

    static const Rows &rows();
    bool operator==(const DatadogError &other) const { return sameBase(other); }

    static QString service() { return QStringLiteral("Datadog"); }
    static JSONKeyDecoding keyDecoding() { return JSONKeyDecoding::useDefaultKeys; }
    static RESTError<DatadogError> failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                           const std::optional<QString> &said, const std::optional<QString> &about,
                                           const RESTRedactor &redacts);

private:
    friend ServiceErrorTable;
    using ServiceErrorTable::ServiceErrorTable;
};

enum class DatadogSite { us1, us3, us5, eu, ap1, ap2, us1fed };

namespace DatadogSites {
const QList<DatadogSite> &allCases();
QString rawValue(DatadogSite site);
// Exactly a raw value ("us1-fed" with its hyphen, lower case).
std::optional<DatadogSite> fromRawValue(QStringView text);
// The raw value in capitals: "US1", "US1-FED".
QString label(DatadogSite site);
QString apiHost(DatadogSite site);
QString webHost(DatadogSite site);
QUrl api(DatadogSite site);
QUrl web(DatadogSite site);
// "US3 (us3.datadoghq.com)".
QString title(DatadogSite site);
// The web origin with path components appended: monitors/<id>, incidents/<n>.
QString link(DatadogSite site, const QStringList &components);
} // namespace DatadogSites

struct DatadogKeys {
    QString api;
    QString application;

    // The stored form {"api":"…","app":"…"}; nothing unless it is such a JSON object.
    static std::optional<DatadogKeys> fromSecret(const QString &secret);
    // The form's "apiKey" and "applicationKey"; DatadogError::invalid on a bad key.
    static DatadogKeys fromValues(const FormValues &values);
    QString secret() const;
    // Neither key holds a character that cannot travel in a header value.
    bool fitsHeaders() const;

    QString toString() const { return QStringLiteral("DatadogKeys(<redacted>)"); }
    bool operator==(const DatadogKeys &) const = default;
};

using DatadogClient = RESTClient<DatadogError>;

namespace DatadogAPI {
// DD-API-KEY and DD-APPLICATION-KEY on the site's API origin, both keys redacted.
DatadogClient client(DatadogSite site, const DatadogKeys &keys, std::shared_ptr<HTTPFetching> http);
// The site whose API origin is the client's base; US1 when none is.
DatadogSite site(const DatadogClient &client);
} // namespace DatadogAPI

namespace DatadogTime {
// A Datadog timestamp (seconds, or milliseconds above 1e11) as whole epoch
// seconds; nothing when absent, not finite or beyond a 64-bit count.
std::optional<QString> epoch(const std::optional<double> &value);
} // namespace DatadogTime
