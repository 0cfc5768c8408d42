/*
 * Turns a monitor's query words into requests on a Vercel client and describes the result columns.
 * The words are parsed into VercelFilters through a KindWords table, the filters are held by a
 * VercelDeployments or a VercelDomains together with the moment of the check, and run turns them
 * into a ResultSet. The Wire records describe the JSON replies, pairing each key with a member.
 * The form structs cover the same words for editing, so a default that appears in both the filters
 * and a form has to be changed in both.
 */
#pragma once
// The Vercel monitor queries and their forms: deployments in chosen states,
// stuck builds, and domain problems of projects. Each is read from a
// monitor's "key:value" words, refusing what it cannot run before any
// request, and run on a Vercel client, answering a table of rows.

#include "Connectors/DeclaredForms.h"
#include "REST/KindQueries.h"
#include "Services/Vercel/VercelClient.h"

#include <QtCore/QDateTime>
#include <QtCore/QSet>

using VercelMonitor = ServiceMonitor<VercelClient>;

namespace VercelKindIDs {
// The provider registers its kinds under these ids and VercelQueries::of looks word tables up by
// them, so both sides have to take the id from here.
inline QString deployments() { return QStringLiteral("vercel.deployments"); }
inline QString stuck() { return QStringLiteral("vercel.stuck"); }
inline QString domains() { return QStringLiteral("vercel.domains"); }
} // namespace VercelKindIDs

// The words each kind's query reads.
namespace VercelQueries {
const KindWords &deployments();
const KindWords &stuck();
const KindWords &domains();
// The query of a kind id; VercelError's unknown kind for another.
const KindWords &of(const QString &kind);
} // namespace VercelQueries

// One struct serves all three kinds. The deployments card reads states, branch and checksFailed,
// the stuck card reads stuckMinutes, and the domains card reads problems and certDays; team and
// projects are common to all of them.
struct VercelFilters {
    std::optional<QString> team;
    QStringList projects;
    std::optional<QString> target;
    // Has to equal the default in VercelDeploymentsForm: a query without a state word means failed
    // deployments in both places.
    QStringList states{QStringLiteral("error")};
    std::optional<QString> branch;
    bool checksFailed = false;
    // In minutes. The provider converts it to seconds before it reaches VercelDeployments, so 20
    // becomes 1200.0.
    qint64 stuckMinutes = 20;
    QStringList problems{QStringLiteral("misconfigured"), QStringLiteral("unverified")};
    // Stays empty unless a cert word is given, and the domains card then says nothing of
    // certificates.
    std::optional<qint64> certDays;

    VercelFilters() = default;
    VercelFilters(const QString &kind, const QString &body);
    VercelFilters(const KindWords &query, const QString &body);

    // Compares member by member, and the lists in order, so the projects web, api and api, web
    // count as different filters.
    bool operator==(const VercelFilters &) const = default;
};

// "vercel.deployments" and, with a threshold, "vercel.stuck".
class VercelDeployments final : public VercelMonitor {
public:
    // An empty stuckAfter makes this the plain deployments query; a value, such as 1200.0 for 20
    // minutes, makes it the stuck builds query. The time is handed in, so one check can measure
    // against one fixed instant.
    VercelDeployments(VercelFilters filters, std::optional<double> stuckAfter, QDateTime now)
        : filters(std::move(filters)), stuckAfter(stuckAfter), now(std::move(now))
    {
    }
    VercelFilters filters;
    std::optional<double> stuckAfter; // seconds
    QDateTime now;

    // The provider's kind table refers to ID, TEAM, PROJECT, STATE and BRANCH by name in the saved
    // rows of both kinds. Renaming a column means changing those lookups and the row line as well.
    static const QList<ResultColumn> &columns();
    static const QList<ResultColumn> &stuckColumns();
    ResultSet run(const VercelClient &client) const override;
};

struct VercelDomainConfig : Wire::Record<VercelDomainConfig> {
    struct CNAME : Wire::Record<CNAME> {
        std::optional<qint64> rank;
        std::optional<QString> value;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"rank", &CNAME::rank), Wire::field(u"value", &CNAME::value)); }
    };
    // Unlike a CNAME entry, which carries one string, an address entry carries a list, which is
    // why the two recommendations have separate record types.
    struct IPv4 : Wire::Record<IPv4> {
        std::optional<qint64> rank;
        std::optional<QStringList> value;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"rank", &IPv4::rank), Wire::field(u"value", &IPv4::value)); }
    };
    // Three-way: true, false, or empty when the reply has no answer. Code that reads it has to
    // decide what the empty case means.
    std::optional<bool> misconfigured;
    std::optional<QString> configuredBy;
    std::optional<QList<CNAME>> recommendedCNAME;
    std::optional<QList<IPv4>> recommendedIPv4;
    static constexpr auto wire()
    {
        using C = VercelDomainConfig;
        return Wire::fields(Wire::field(u"misconfigured", &C::misconfigured), Wire::field(u"configuredBy", &C::configuredBy),
                            Wire::field(u"recommendedCNAME", &C::recommendedCNAME),
                            Wire::field(u"recommendedIPv4", &C::recommendedIPv4));
    }
    // The record to add: ("CNAME", value) or ("A", addresses).
    std::optional<std::pair<QString, QString>> recommended() const;
    // "Not resolving to Vercel", with ": add <type> <value>" when one is recommended.
    QString fix() const;
};

struct VercelVerification : Wire::Record<VercelVerification> {
    std::optional<QString> type, domain, value;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"type", &VercelVerification::type),
                            Wire::field(u"domain", &VercelVerification::domain),
                            Wire::field(u"value", &VercelVerification::value));
    }
};

struct VercelDomain : Wire::Record<VercelDomain> {
    // The one member that is not optional, since a domain row cannot be identified without its
    // name.
    QString name;
    std::optional<bool> verified;
    std::optional<QString> redirect;
    std::optional<QList<VercelVerification>> verification;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"name", &VercelDomain::name), Wire::field(u"verified", &VercelDomain::verified),
                            Wire::field(u"redirect", &VercelDomain::redirect),
                            Wire::field(u"verification", &VercelDomain::verification));
    }
};

struct VercelCertificate : Wire::Record<VercelCertificate> {
    std::optional<QStringList> cns;
    std::optional<double> expiresAt;
    std::optional<bool> autoRenew;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"cns", &VercelCertificate::cns),
                            Wire::field(u"expiresAt", &VercelCertificate::expiresAt),
                            Wire::field(u"autoRenew", &VercelCertificate::autoRenew));
    }
};

struct VercelCertificatePage : Wire::Record<VercelCertificatePage> {
    QList<VercelCertificate> certs;
    std::optional<VercelPagination> pagination;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"certs", &VercelCertificatePage::certs),
                            Wire::field(u"pagination", &VercelCertificatePage::pagination));
    }
};

class VercelDomains final : public VercelMonitor {
public:
    // Takes the query text itself, where VercelDeployments takes filters that are already parsed.
    VercelDomains(const QString &query, const QDateTime &now);
    VercelFilters filters;
    QDateTime now;

    // DOMAIN and PROBLEM together identify a row, so one domain with two problems can stand as two
    // rows. The item loader also needs PROJECT, and TEAM where there is one.
    static const QList<ResultColumn> &columns();
    // The project's domain settings page for a team slug; none for a team id or no team.
    static std::optional<QString> settingsLink(const std::optional<QString> &team, const QString &project);
    // "type domain value", the absent ones left out.
    static QString record(const VercelVerification &verification);
    ResultSet run(const VercelClient &client) const override;
};

struct VercelDeploymentsForm {
    QString team;
    QStringList projects;
    QString target;
    // A set, because the order in which states are ticked has no meaning; VercelFilters keeps them
    // as an ordered list instead.
    QSet<QString> states{QStringLiteral("error")};
    QString branch;
    bool checksFailed = false;
    static const QStringList &allStates();
    static const QStringList &targets();
    static auto form()
    {
        using F = VercelDeploymentsForm;
        namespace D = DeclaredForms;
        // Pairs each form key with its query word and member. The keys for lists are plural while
        // the words are singular, so two projects are edited under "projects" but written with
        // "project". The flag stands for the whole word "checks:failed".
        return D::fields(D::word(u"team", &F::team), D::words(u"projects", u"project", &F::projects),
                         D::word(u"target", &F::target),
                         D::setUnlessDefault(u"states", u"state", &F::states, &F::allStates),
                         D::word(u"branch", &F::branch), D::flagWhenOn(u"checksFailed", u"checks:failed", &F::checksFailed));
    }
    static VercelDeploymentsForm read(const QString &query);
    QUENLARK_DECLARED_FORM(VercelDeploymentsForm);
};

struct VercelStuckForm {
    QString team;
    QStringList projects;
    QString target;
    // Has to stay equal to defaultMinutes and to VercelFilters::stuckMinutes, because the default
    // is left out of the written query and is filled in again on reading.
    qint64 minutes = 20;
    static constexpr qint64 defaultMinutes = 20;
    static auto form()
    {
        using F = VercelStuckForm;
        namespace D = DeclaredForms;
        // The written part makes the query word, and the edited wrapper adds the two conversions
        // for the editor: the lambda puts the number in a QVariant and minutesOf takes it back
        // out. The leading plus turns the lambda into a plain function pointer.
        return D::fields(D::word(u"team", &F::team), D::words(u"projects", u"project", &F::projects),
                         D::word(u"target", &F::target),
                         D::edited(D::written(u"minutes", &F::minutes, &forWords),
                                   +[](const qint64 &minutes) { return QVariant(minutes); }, &minutesOf));
    }
    // "for:45m" unless the default; a cleared field is the default.
    static QStringList forWords(const qint64 &minutes);
    static qint64 minutesOf(const QVariant &value);
    static VercelStuckForm read(const QString &query);
    QUENLARK_DECLARED_FORM(VercelStuckForm);
};

struct VercelDomainsForm {
    QString team;
    QStringList projects;
    // The same pair as in VercelFilters, since a query without a problem word means both.
    QSet<QString> problems{QStringLiteral("misconfigured"), QStringLiteral("unverified")};
    std::optional<qint64> certDays;
    static const QStringList &allProblems();
    static auto form()
    {
        using F = VercelDomainsForm;
        namespace D = DeclaredForms;
        return D::fields(D::word(u"team", &F::team), D::words(u"projects", u"project", &F::projects),
                         D::setUnlessDefault(u"problems", u"problem", &F::problems, &F::allProblems),
                         D::written(u"certDays", &F::certDays, +[](const std::optional<qint64> &days) {
                             // 14 days is written as "cert:14d". An unset value gives an empty
                             // list, so no word is added and certificates stay unwatched.
                             return days ? QStringList{QStringLiteral("cert:") + QString::number(*days) + u'd'}
                                         : QStringList();
                         }));
    }
    static VercelDomainsForm read(const QString &query);
    QUENLARK_DECLARED_FORM(VercelDomainsForm);
};
