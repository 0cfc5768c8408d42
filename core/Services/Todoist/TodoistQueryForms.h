#pragma once
// Todoist's monitor queries: the filter text of "todoist.filter", handed to
// Todoist as written once checked; the key:value words of "todoist.due" and
// "todoist.project"; and the editor records of the two. Pure.

#include "Connectors/DeclaredForms.h"
#include "REST/KindQueries.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

struct TodoistTask;

// The words of the two key:value kinds.
namespace TodoistQueries {
const KindWords &due();
const KindWords &project();
// The query of a kind id; TodoistError's unknown kind for another.
const KindWords &of(const QString &kind);
} // namespace TodoistQueries

struct TodoistFilters {
    int within = 1;
    QStringList projects;
    QStringList labels;
    QStringList priorities; // "p1" to "p4", in that order, each once

    // The filter text of a "todoist.filter" query: its lines joined by
    // spaces, trimmed; refused when empty, over 1,024 user-perceived
    // characters, or holding a comma.
    static QString filterQuery(const QString &text);
    static QStringList keys(const QString &kind);
    TodoistFilters(const QString &kind, const QString &body);
    TodoistFilters(const KindWords &query, const QString &body);
    TodoistFilters() = default;

    // The filter the due kind sends: "overdue | today", or with "| next N days".
    QString query() const;
    // The project, label and priority conditions.
    bool matches(const TodoistTask &task) const;

    bool operator==(const TodoistFilters &) const = default;
};

struct TodoistDueForm {
    int within = defaultDays;
    QStringList projects;
    QStringList labels;
    QSet<QString> priorities;

    static constexpr int minimumDays = 0, maximumDays = 14, defaultDays = 1;
    static const QStringList &allPriorities();

    static auto form()
    {
        using F = TodoistDueForm;
        return DeclaredForms::fields(DeclaredForms::number(u"within", u"within", &F::within, u"d"),
                                     DeclaredForms::words(u"projects", u"project", &F::projects),
                                     DeclaredForms::words(u"labels", u"label", &F::labels),
                                     DeclaredForms::set(u"priorities", u"priority", &F::priorities, &F::allPriorities));
    }
    static TodoistDueForm read(const QString &query);
    QUENLARK_DECLARED_FORM(TodoistDueForm);
};

struct TodoistProjectForm {
    QString project;
    QStringList labels;

    static auto form()
    {
        using F = TodoistProjectForm;
        return DeclaredForms::fields(DeclaredForms::word(u"project", &F::project),
                                     DeclaredForms::words(u"labels", u"label", &F::labels));
    }
    static TodoistProjectForm read(const QString &query);
    QUENLARK_DECLARED_FORM(TodoistProjectForm);
};
