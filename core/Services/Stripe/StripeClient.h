#pragma once
// The bottom of the Stripe connector: the error class with its sentences and
// check-log categories, the account mode of a restricted key with its
// dashboard links, the client (GET only, the key as a bearer and a pinned
// API version), the paging of list and search answers, and money: amounts in
// minor units shown through ICU's currency format, typed amounts read into
// minor units, all in decimal (never a double).

#include "REST/Paging.h"
#include "REST/ServiceErrors.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <optional>

namespace StripeNames {
inline QString apiHost() { return QStringLiteral("api.stripe.com"); }
inline QString apiBase() { return QStringLiteral("https://api.stripe.com"); }
inline QString dashboardBase() { return QStringLiteral("https://dashboard.stripe.com/"); }
inline QString version() { return QStringLiteral("2026-08-26.dahlia"); }
inline QString liveKeyPrefix() { return QStringLiteral("rk_live_"); }
inline QString testKeyPrefix() { return QStringLiteral("rk_test_"); }
inline QString restrictedPrefix() { return QStringLiteral("rk_"); }
inline QString secretKeyPrefix() { return QStringLiteral("sk_"); }
inline QString publishableKeyPrefix() { return QStringLiteral("pk_"); }
// "american_express" reads "American express": "_" and "-" made spaces,
// the first letter upper-cased.
QString readable(const QString &word);
} // namespace StripeNames

enum class StripeMode { live, test };

namespace StripeModes {
QString raw(StripeMode mode);
std::optional<StripeMode> fromRaw(const QString &text);
// "Live mode" / "Test mode".
QString label(StripeMode mode);
// The dashboard page of a path; "test/" before it in test mode.
QString dashboard(StripeMode mode, const QString &path);
// The mode of a key by its prefix: test only for a test restricted key.
StripeMode of(const QString &key);
} // namespace StripeModes

enum class StripeErrorKind { noConnector, invalid, missingPermission, refused, gone, unknownKind, keyRefused };

class StripeError : public ServiceErrorTable<StripeError, StripeErrorKind> {
public:
    using Kind = StripeErrorKind;

    static StripeError missingPermission(QString resource, std::optional<QString> said);
    static StripeError gone(QString text) { return of(Kind::gone, std::move(text)); }
    static StripeError keyRefused() { return of(Kind::keyRefused); }

    static const Rows &rows();
    bool operator==(const StripeError &other) const { return sameBase(other); }

    static QString service() { return QStringLiteral("Stripe"); }
    static JSONKeyDecoding keyDecoding() { return JSONKeyDecoding::useDefaultKeys; }
    using ServiceErrorTable::message;
    // Stripe's "error.message", exactly as written.
    static std::optional<QString> message(QByteArrayView body);
    static RESTError<StripeError> failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                          const std::optional<QString> &said, const std::optional<QString> &about,
                                          const RESTRedactor &redacts);

private:
    friend ServiceErrorTable;
    using ServiceErrorTable::ServiceErrorTable;
};

// Amounts by currency: minor units (cents) as Stripe sends them.
namespace StripeMoney {
// 0 for zero-decimal currencies (JPY...), 3 for BHD, JOD, KWD, OMR, TND, else 2; any letter case.
int decimals(const QString &currency);
// A typed amount ("99.50") in the currency's minor units, rounded half up;
// none for text that is not a non-negative decimal or does not fit 64 bits.
std::optional<qint64> minor(const QString &text, const QString &currency);
// The minor amount as a plain decimal ("-1.005" for -1005 in kwd).
QString decimalText(qint64 minor, int decimals);
// "$123.45", "¥500": ICU's en_US currency format of the exact decimal value.
QString text(qint64 minor, const QString &currency);
} // namespace StripeMoney

using StripeREST = RESTClient<StripeError>;

// A reference to another object: its bare id or the object expanded.
struct StripeReference {
    QString id;
    static StripeReference decode(const JsonReader &reader);
    bool operator==(const StripeReference &) const = default;
};

namespace StripeRefs {
inline std::optional<QString> id(const std::optional<StripeReference> &reference)
{
    return reference ? std::optional<QString>(reference->id) : std::nullopt;
}
} // namespace StripeRefs

class StripeClient {
public:
    // The key is used as given (callers trim it); always the service's own host.
    StripeClient(const QString &key, std::shared_ptr<HTTPFetching> http);

    StripeMode mode() const { return m_mode; }
    const StripeREST &rest() const { return m_rest; }
    // "StripeClient(live)": never the key.
    QString description() const;

    template <typename T>
    using Listed = Paging::Pages<T>;

    // Every page of a list, 100 at a time, at most 10 pages, after the
    // caller's items: "limit", then "starting_after" = the last id.
    template <typename T>
    Listed<T> list(const QString &path, const QList<URLEncoding::QueryItem> &query, const QString &resource) const
    {
        return paged<T>(
            path, resource,
            [&](const std::optional<QString> &cursor) {
                QList<URLEncoding::QueryItem> items = query;
                items.append({QStringLiteral("limit"), QStringLiteral("100")});
                if (cursor)
                    items.append({QStringLiteral("starting_after"), *cursor});
                return items;
            },
            [](const Envelope<T> &page) {
                return page.data.isEmpty() ? std::nullopt : std::optional<QString>(page.data.last().id);
            });
    }

    // Every page of a search: "query", "limit", then "page" = next_page.
    template <typename T>
    Listed<T> search(const QString &path, const QString &text, const QString &resource) const
    {
        return paged<T>(
            path, resource,
            [&](const std::optional<QString> &token) {
                QList<URLEncoding::QueryItem> items{{QStringLiteral("query"), text},
                                                    {QStringLiteral("limit"), QStringLiteral("100")}};
                if (token)
                    items.append({QStringLiteral("page"), *token});
                return items;
            },
            // A page that says there is more but holds nothing ends the list.
            [](const Envelope<T> &page) { return page.data.isEmpty() ? std::nullopt : page.nextPage; });
    }

    // One object; a 403 names the permission the key lacks.
    template <typename T>
    T get(const QString &path, const QList<URLEncoding::QueryItem> &query, const QString &resource) const
    {
        return read<T>(path, query, resource);
    }

    template <typename T>
    struct Envelope {
        QList<T> data;
        bool hasMore = false;
        std::optional<QString> nextPage;
        static Envelope decode(const JsonReader &reader)
        {
            Envelope e;
            e.data = reader.member(u"data").template decodeList<T>();
            e.hasMore = reader.member(u"has_more").boolean();
            e.nextPage = reader.member(u"next_page").optionalString();
            return e;
        }
    };

private:
    // The pages at the positions `next` names, each asked with the items
    // `queryAt` gives for its position. "has_more" without a position to go
    // on from, the tenth page, or a position or page already read ends the
    // list incomplete with what was read.
    template <typename T, typename QueryAt, typename NextOf>
    Listed<T> paged(const QString &path, const QString &resource, QueryAt &&queryAt, NextOf &&next) const
    {
        return Paging::collectByPosition<T, Envelope<T>>(
            [&](const std::optional<QString> &position) { return read<Envelope<T>>(path, queryAt(position), resource); },
            [](const Envelope<T> &page) { return page.data; }, next,
            [](const Envelope<T> &page) { return page.hasMore; });
    }

    template <typename T>
    T read(const QString &path, const QList<URLEncoding::QueryItem> &query, const QString &resource) const
    {
        try {
            return m_rest.get<T>(path, query, std::nullopt);
        } catch (const HTTPFetchError &error) {
            if (error.kind() == HTTPFetchError::Kind::forbidden)
                throw StripeError::missingPermission(resource, error.detail());
            throw;
        }
    }

    StripeMode m_mode;
    StripeREST m_rest;
};
