#pragma once
// The Render monitor queries and their forms: "render.deploys" (failed
// deploys of named services in the last 7 days) and "render.suspended"
// (suspended services of a workspace or of every one). Each is read from a
// monitor's "key:value" words, refusing what it cannot run before any
// request, and run on a Render client, answering a table of rows.

#include "Connectors/DeclaredForms.h"
#include "REST/KindQueries.h"
#include "Services/Render/RenderClient.h"

#include <QtCore/QDateTime>

using RenderMonitor = ServiceMonitor<RenderClient>;

namespace RenderKindIDs {
inline QString deploys() { return QStringLiteral("render.deploys"); }
inline QString suspended() { return QStringLiteral("render.suspended"); }
} // namespace RenderKindIDs

// The words each kind's query reads.
namespace RenderQueries {
const KindWords &deploys();
const KindWords &suspended();
// The query of a kind id; RenderError's unknown kind for another.
const KindWords &of(const QString &kind);
} // namespace RenderQueries

struct RenderFilters {
    QStringList services;
    std::optional<QString> workspace;

    // Reads a query of the kind; throws RenderError (unknownKind first).
    RenderFilters(const QString &kind, const QString &body) : RenderFilters(RenderQueries::of(kind), body) {}
    RenderFilters(const KindWords &query, const QString &body);
    RenderFilters() = default;

    bool operator==(const RenderFilters &) const = default;
};

// "render.deploys": one to ten services.
class RenderDeploys final : public RenderMonitor {
public:
    RenderDeploys(const QString &query, const QDateTime &now);

    RenderFilters filters;
    QDateTime now;

    ResultSet run(const RenderClient &client) const override;
};

// "render.suspended".
class RenderSuspended final : public RenderMonitor {
public:
    explicit RenderSuspended(RenderFilters filters) : filters(std::move(filters)) {}

    RenderFilters filters;

    static const QList<ResultColumn> &columns();
    ResultSet run(const RenderClient &client) const override;
};

struct RenderDeploysForm {
    QStringList services;

    static auto form()
    {
        return DeclaredForms::fields(DeclaredForms::words(u"services", u"service", &RenderDeploysForm::services));
    }
    static RenderDeploysForm read(const QString &query);
    QUENLARK_DECLARED_FORM(RenderDeploysForm);
};

struct RenderSuspendedForm {
    QString workspace; // empty: every workspace

    static auto form()
    {
        return DeclaredForms::fields(DeclaredForms::written(u"workspace", &RenderSuspendedForm::workspace,
                                                            +[](const QString &workspace) {
                                                                return DeclaredForms::wordOr(u"workspace", workspace,
                                                                                             u"all");
                                                            }));
    }
    static RenderSuspendedForm read(const QString &query);
    QUENLARK_DECLARED_FORM(RenderSuspendedForm);
};
