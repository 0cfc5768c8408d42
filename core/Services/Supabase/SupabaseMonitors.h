/*
 * A monitor is built from its query text and later run against a SupabaseClient to give a
 * ResultSet. The health and advisor monitors turn the text into SupabaseFilters while they are
 * constructed, so a query that does not parse fails before a request. The record structs describe
 * the JSON answers through wire(), which ties a JSON name to a member. The default words are
 * written twice, in SupabaseFilters and in the form structs, and the two have to agree.
 */
#pragma once
// The Supabase monitors: project health (the project's status, then its
// services while it is up), advisor lints, and any SQL run read-only; the
// "services:", "type:" and "level:" words and their forms.

#include "Connectors/DeclaredForms.h"
#include "REST/KindQueries.h"
#include "Services/Supabase/SupabaseClient.h"

using SupabaseMonitor = ServiceMonitor<SupabaseClient>;

namespace SupabaseKindIDs {
inline QString sql() { return QStringLiteral("supabase.sql"); }
inline QString health() { return QStringLiteral("supabase.health"); }
inline QString advisors() { return QStringLiteral("supabase.advisors"); }
} // namespace SupabaseKindIDs

// The words each kind's query reads.
namespace SupabaseQueries {
const KindWords &health();
const KindWords &advisors();
// The query of a kind id; SupabaseError's unknown kind for another.
const KindWords &of(const QString &kind);
} // namespace SupabaseQueries

// Holds the words of both query kinds. A health query leaves types and levels at their defaults,
// and an advisor query does the same with services.
struct SupabaseFilters {
    // The words used when a query names none. pooler is known to allServices() but left out here,
    // so it is watched when asked for by name. SupabaseHealthForm repeats this list.
    QStringList services{QStringLiteral("db"), QStringLiteral("auth"), QStringLiteral("rest"),
                         QStringLiteral("realtime"), QStringLiteral("storage")};
    QStringList types{QStringLiteral("security")};
    QStringList levels{QStringLiteral("error"), QStringLiteral("warn")};

    // For callers that hold a kind id. Works for the health and advisor ids; the SQL kind has no
    // words to look up.
    SupabaseFilters(const QString &kind, const QString &body) : SupabaseFilters(SupabaseQueries::of(kind), body) {}
    SupabaseFilters(const KindWords &query, const QString &body);
    // Gives the default words alone; the provider's cards use it when a query does not parse.
    SupabaseFilters() = default;

    static const QStringList &allServices();
    static const QStringList &allTypes();
    static const QStringList &allLevels();
    // Compares the lists by position, which works because parsing stores the words in the order of
    // the all lists: "db,auth" and "auth,db" come out equal.
    bool operator==(const SupabaseFilters &) const = default;
};

// The project as the API describes it. The fields are optional, and a missing status is treated as
// not up by SupabaseHealth::isUp.
struct SupabaseProjectRecord : Wire::Record<SupabaseProjectRecord> {
    struct Database : Wire::Record<Database> {
        std::optional<QString> version;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"version", &Database::version)); }
    };
    std::optional<QString> ref, name, region, status;
    std::optional<Database> database;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"ref", &SupabaseProjectRecord::ref),
                            Wire::field(u"name", &SupabaseProjectRecord::name),
                            Wire::field(u"region", &SupabaseProjectRecord::region),
                            Wire::field(u"status", &SupabaseProjectRecord::status),
                            Wire::field(u"database", &SupabaseProjectRecord::database));
    }
};

// One entry of the health answer. name is the id that the "services:" word uses, such as db, and
// is compared with it as it stands.
struct SupabaseService : Wire::Record<SupabaseService> {
    QString name;
    std::optional<QString> status, error;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"name", &SupabaseService::name),
                            Wire::field(u"status", &SupabaseService::status),
                            Wire::field(u"error", &SupabaseService::error));
    }
};

class SupabaseHealth final : public SupabaseMonitor {
public:
    // Throws when the query does not parse, so a constructed monitor has usable filters.
    explicit SupabaseHealth(const QString &query) : filters(SupabaseQueries::health(), query) {}
    SupabaseFilters filters;

    static const QList<ResultColumn> &columns();
    // Static, as SupabaseItems::liveProblem applies the same test before it asks for the services.
    static bool isUp(const std::optional<QString> &status);
    static std::optional<QString> meaning(const std::optional<QString> &status);
    ResultSet run(const SupabaseClient &client) const override;
};

struct SupabaseLint : Wire::Record<SupabaseLint> {
    // What the lint is about. entity() joins schema and name, while type is shown as the "Kind"
    // fact of a live lint.
    struct Metadata : Wire::Record<Metadata> {
        std::optional<QString> schema, name, type;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"schema", &Metadata::schema), Wire::field(u"name", &Metadata::name),
                                Wire::field(u"type", &Metadata::type));
        }
        std::optional<QString> entity() const;
    };
    // Required, unlike the other fields, since it replaces a missing cache key and a missing
    // title.
    QString name;
    std::optional<QString> title, level, description, detail, remediation;
    std::optional<Metadata> metadata;
    std::optional<QString> cacheKey, observedAt;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"name", &SupabaseLint::name), Wire::field(u"title", &SupabaseLint::title),
                            Wire::field(u"level", &SupabaseLint::level),
                            Wire::field(u"description", &SupabaseLint::description),
                            Wire::field(u"detail", &SupabaseLint::detail),
                            Wire::field(u"remediation", &SupabaseLint::remediation),
                            Wire::field(u"metadata", &SupabaseLint::metadata),
                            Wire::field(u"cache_key", &SupabaseLint::cacheKey),
                            Wire::field(u"observed_at", &SupabaseLint::observedAt));
    }
};

class SupabaseAdvisors final : public SupabaseMonitor {
public:
    explicit SupabaseAdvisors(const QString &query) : filters(SupabaseQueries::advisors(), query) {}
    SupabaseFilters filters;

    static const QList<ResultColumn> &columns();
    // Needs the type and project passed in, because the lint record carries neither; both go into
    // the row's link, and the type also has its own column.
    static ResultRow row(const SupabaseLint &lint, const QString &type, const QString &project);
    ResultSet run(const SupabaseClient &client) const override;
};

class SupabaseSQL final : public SupabaseMonitor {
public:
    explicit SupabaseSQL(const QString &query);
    // The trimmed query; the constructor throws when it is empty.
    QString sql;
    // The text is handed on unparsed; holding it to reads is left to the client's read-only call.
    ResultSet run(const SupabaseClient &client) const override { return client.readOnly(sql); }
};

// The health query as a form. A set has no order, which is enough here because parsing puts the
// words back in the order of allServices().
struct SupabaseHealthForm {
    QSet<QString> services{QStringLiteral("db"), QStringLiteral("auth"), QStringLiteral("rest"),
                           QStringLiteral("realtime"), QStringLiteral("storage")};
    static auto form()
    {
        return DeclaredForms::fields(DeclaredForms::set(u"services", u"services", &SupabaseHealthForm::services,
                                                        &SupabaseFilters::allServices));
    }
    static SupabaseHealthForm read(const QString &query);
    QUENLARK_DECLARED_FORM(SupabaseHealthForm);
};

struct SupabaseAdvisorsForm {
    QSet<QString> types{QStringLiteral("security")};
    // Has to stay equal to SupabaseFilters::levels, or an untouched form would mean something
    // other than an empty query.
    QSet<QString> levels{QStringLiteral("error"), QStringLiteral("warn")};
    static auto form()
    {
        using F = SupabaseAdvisorsForm;
        namespace D = DeclaredForms;
        // The second argument is the word in the query and has to match the keys in
        // SupabaseQueries::advisors(): the field is types, the word is type.
        return D::fields(D::set(u"types", u"type", &F::types, &SupabaseFilters::allTypes),
                         D::setUnlessDefault(u"levels", u"level", &F::levels, &SupabaseFilters::allLevels));
    }
    static SupabaseAdvisorsForm read(const QString &query);
    QUENLARK_DECLARED_FORM(SupabaseAdvisorsForm);
};
