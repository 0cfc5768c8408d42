#pragma once
// The bottom of the PagerDuty connector: the connector's error class with
// its sentences and check-log categories, its mapping of failed replies, the
// US and EU regions with their API hosts, the client of a token on a region,
// the reference record most replies embed, and who the token belongs to.

#include "REST/ServiceErrors.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <optional>

enum class PagerDutyErrorKind { noConnector, invalid, refused, missingAbility, forbidden, gone, unknownKind, unauthorized };

class PagerDutyError : public ServiceErrorTable<PagerDutyError, PagerDutyErrorKind> {
public:
    using Kind = PagerDutyErrorKind;

    static PagerDutyError refused(QStringList texts);
    static PagerDutyError missingAbility(std::optional<QString> message);
    static PagerDutyError forbidden(std::optional<QString> message);
    static PagerDutyError gone(QString sentence) { return of(Kind::gone, std::move(sentence)); }
    static PagerDutyError unauthorized() { return of(Kind::unauthorized); }

    static const Rows &rows();
    bool operator==(const PagerDutyError &other) const { return sameBase(other); }

    static QString service() { return QStringLiteral("PagerDuty"); }
    static JSONKeyDecoding keyDecoding() { return JSONKeyDecoding::convertFromSnakeCase; }
    using ServiceErrorTable::message;
    // "error.message" of an error body.
    static std::optional<QString> message(QByteArrayView body);
    static RESTError<PagerDutyError> failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                             const std::optional<QString> &said, const std::optional<QString> &about,
                                             const RESTRedactor &redacts);

private:
    friend ServiceErrorTable;
    using ServiceErrorTable::ServiceErrorTable;
};

enum class PagerDutyRegion { us, eu };

namespace PagerDutyRegions {
const QList<PagerDutyRegion> &allCases();
QString rawValue(PagerDutyRegion region);
std::optional<PagerDutyRegion> fromRawValue(QStringView text);
// "https://api.pagerduty.com", "https://api.eu.pagerduty.com".
QUrl api(PagerDutyRegion region);
QString apiText(PagerDutyRegion region);
// The region whose API address is exactly the text; nothing otherwise.
std::optional<PagerDutyRegion> fromAPI(const std::optional<QString> &text);
// An https link into the service's web site (its domain or a sub-domain).
bool isWebLink(const std::optional<QUrl> &link);
// The web domain, and the EU accounts' web domain.
inline QString webDomain() { return QStringLiteral("pagerduty.com"); }
inline QString euWebDomain() { return QStringLiteral("eu.pagerduty.com"); }
} // namespace PagerDutyRegions

struct PagerDutyReference : Wire::Record<PagerDutyReference> {
    std::optional<QString> id, summary, htmlUrl;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &PagerDutyReference::id),
                            Wire::field(u"summary", &PagerDutyReference::summary),
                            Wire::field(u"html_url", &PagerDutyReference::htmlUrl));
    }
};

struct PagerDutyMe : Wire::Record<PagerDutyMe> {
    struct User : Wire::Record<User> {
        QString id;
        std::optional<QString> name, email, role, htmlUrl;
        std::optional<QList<PagerDutyReference>> teams;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"id", &User::id), Wire::field(u"name", &User::name),
                                Wire::field(u"email", &User::email), Wire::field(u"role", &User::role),
                                Wire::field(u"html_url", &User::htmlUrl), Wire::field(u"teams", &User::teams));
        }
    };
    User user;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"user", &PagerDutyMe::user)); }
};

using PagerDutyClient = RESTClient<PagerDutyError>;

namespace PagerDutyAPI {
// "Authorization: Token token=<token>", the vendor Accept, JSON content.
PagerDutyClient client(const QString &token, PagerDutyRegion region, std::shared_ptr<HTTPFetching> http);
// GET users/me?include[]=teams.
PagerDutyMe me(const PagerDutyClient &client);
} // namespace PagerDutyAPI
