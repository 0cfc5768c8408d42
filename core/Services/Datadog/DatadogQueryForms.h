/*
 * Holds the picker choices for two Datadog query kinds and declares how each choice maps to query
 * text. In each struct, form() ties a key to the member that stores it and, for a set, to the list
 * of words offered. The static_asserts at the end stop the build if either struct no longer meets
 * KeyValueQueryForm.
 */
#pragma once
// The forms of the Datadog kinds the editor shows as pickers: monitor states
// and tags, incident severities and states. The metric kind is edited as text.

#include "Connectors/DeclaredForms.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>

struct DatadogMonitorsForm {
    // These defaults are what a newly made form shows as chosen; tags start empty.
    QSet<QString> states{QStringLiteral("alert"), QStringLiteral("warn")};
    QStringList tags;

    static const QStringList &allStates();
    static auto form()
    {
        using F = DatadogMonitorsForm;
        return DeclaredForms::fields(DeclaredForms::set(u"states", u"state", &F::states, &F::allStates),
                                     DeclaredForms::words(u"tags", u"tag", &F::tags));
    }
    static DatadogMonitorsForm read(const QString &query);
    QUENLARK_DECLARED_FORM(DatadogMonitorsForm);
};

struct DatadogIncidentsForm {
    QSet<QString> severities;
    // Only states start with a choice; severities start as an empty set.
    QSet<QString> states{QStringLiteral("active"), QStringLiteral("stable")};

    static const QStringList &allSeverities();
    static const QStringList &allStates();
    static auto form()
    {
        using F = DatadogIncidentsForm;
        return DeclaredForms::fields(DeclaredForms::set(u"severities", u"severity", &F::severities, &F::allSeverities),
                                     DeclaredForms::set(u"states", u"state", &F::states, &F::allStates));
    }
    static DatadogIncidentsForm read(const QString &query);
    QUENLARK_DECLARED_FORM(DatadogIncidentsForm);
};

static_assert(KeyValueQueryForm<DatadogMonitorsForm>);
static_assert(KeyValueQueryForm<DatadogIncidentsForm>);
