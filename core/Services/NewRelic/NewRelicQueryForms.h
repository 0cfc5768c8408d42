/*
 * Holds the picked priorities and states as sets and binds each to its list of choices, so the
 * declared form can offer them.
 */
#pragma once
// The form of the New Relic issues kind: priorities and states as pickers.

#include "Connectors/DeclaredForms.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>

struct NewRelicIssuesForm {
    QSet<QString> priorities;
    // A form built without a query starts with activated picked; read replaces both sets.
    QSet<QString> states{QStringLiteral("activated")};

    static const QStringList &allPriorities();
    static const QStringList &allStates();
    static auto form()
    {
        using F = NewRelicIssuesForm;
        return DeclaredForms::fields(DeclaredForms::set(u"priorities", u"priority", &F::priorities, &F::allPriorities),
                                     DeclaredForms::set(u"states", u"state", &F::states, &F::allStates));
    }
    static NewRelicIssuesForm read(const QString &query);
    QUENLARK_DECLARED_FORM(NewRelicIssuesForm);
};

static_assert(KeyValueQueryForm<NewRelicIssuesForm>);
