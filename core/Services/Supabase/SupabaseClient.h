#pragma once
// The bottom of the Supabase connector: the error class with its sentences
// and categories, the project reference read from what the user pastes, and
// the client of one project on the management API: typed GETs and the SQL
// request, which goes only to the read-only query path. The columns of a
// SQL answer keep the order the first row writes them in (a byte scan: the
// JSON objects read here keep their members sorted).

#include "REST/ServiceErrors.h"

#include <QtCore/QString>

#include <optional>

namespace SupabaseNames {
inline QString apiHost() { return QStringLiteral("api.supabase.com"); }
inline QString apiBase() { return QStringLiteral("https://api.supabase.com"); }
inline QString webHost() { return QStringLiteral("supabase.com"); }
inline QString projectDomain() { return QStringLiteral("supabase.co"); }
inline QString tokenPrefix() { return QStringLiteral("sbp_"); }
// "Active healthy" of "ACTIVE_HEALTHY".
QString words(const QString &status);
} // namespace SupabaseNames

enum class SupabaseErrorKind {
    noConnector, invalid, notAllowed, refused, projectGone, unknownKind, paused, gatewayTimeout, tokenRefused,
    noReadOnlyPath
};

class SupabaseError : public ServiceErrorTable<SupabaseError, SupabaseErrorKind> {
public:
    using Kind = SupabaseErrorKind;

    static constexpr Kind tokenCase = Kind::tokenRefused;
    static SupabaseError notAllowed(std::optional<QString> said)
    {
        SupabaseError e(Kind::notAllowed);
        e.m_said = std::move(said);
        return e;
    }
    static SupabaseError projectGone(QString project) { return of(Kind::projectGone, std::move(project)); }
    static SupabaseError paused(QString project) { return of(Kind::paused, std::move(project)); }
    static SupabaseError gatewayTimeout(QString project) { return of(Kind::gatewayTimeout, std::move(project)); }
    static SupabaseError tokenRefused() { return of(Kind::tokenRefused); }
    // The read-only query path answered 404 (the project itself may be fine).
    static SupabaseError noReadOnlyPath(QString project) { return of(Kind::noReadOnlyPath, std::move(project)); }

    static const Rows &rows();
    bool operator==(const SupabaseError &other) const { return sameBase(other); }

    static QString service() { return QStringLiteral("Supabase"); }
    static JSONKeyDecoding keyDecoding() { return JSONKeyDecoding::useDefaultKeys; }
    static RESTError<SupabaseError> failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                            const std::optional<QString> &said, const std::optional<QString> &about,
                                            const RESTRedactor &redacts);

private:
    friend ServiceErrorTable;
    using ServiceErrorTable::ServiceErrorTable;
};

namespace SupabaseProject {
// The 20-letter reference of a pasted ref or address; throws invalid.
QString ref(const QString &text);
// "https://supabase.com/dashboard/project/<ref>[/<sub>]".
QString page(const QString &ref, const QString &sub = {});
} // namespace SupabaseProject

namespace JSONObjectKeys {
// The keys of the first object of a top-level array, as written.
QStringList first(QByteArrayView body);
} // namespace JSONObjectKeys

class SupabaseClient {
public:
    // The most rows a SQL answer keeps; more marks the table truncated.
    static constexpr qsizetype sqlRowCap = 10000;

    SupabaseClient(QString project, const QString &token, std::shared_ptr<HTTPFetching> http);

    const QString &project() const { return m_project; }
    const RESTClient<SupabaseError> &rest() const { return m_rest; }
    // "SupabaseClient(<ref>)": never the token.
    QString description() const;

    QUrl url(const QString &path, const QList<URLEncoding::QueryItem> &query = {}) const;

    template <typename T>
    T get(const QString &path, const QList<URLEncoding::QueryItem> &query = {}) const
    {
        return RESTClient<SupabaseError>::decode<T>(m_rest.get(url(path, query), m_project));
    }

    // The SQL as the project's read-only role: one POST of {"query": sql}
    // to the read-only path, never anywhere else.
    ResultSet readOnly(const QString &sql) const;
    // The table of a SQL answer's body (its rows up to `cap`).
    static ResultSet table(const QByteArray &body, qsizetype cap = sqlRowCap);

private:
    QString m_project;
    RESTClient<SupabaseError> m_rest;
};
