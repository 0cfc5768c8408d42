#pragma once
// The ClickUp filters ("assignee:me status:in_progress list:901412345"): the
// words of each kind, their meaning and refusals; and the editor records of
// the kinds. Pure: nothing here sends a request.

#include "Connectors/DeclaredForms.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

// What a kind reads and watches: its words, whether it watches one list's
// new tasks (else the user's own), and whether it keeps only the tasks due
// within its window.
struct ClickUpQuery {
    QString kind;
    QStringList keys;
    bool oneList = false;
    bool dueOnly = false;

    // The query of a kind id; ClickUpError::unknownKind for another.
    static const ClickUpQuery &of(const QString &kind);
};

namespace ClickUpQueries {
const ClickUpQuery &assigned();
const ClickUpQuery &due();
const ClickUpQuery &list();
} // namespace ClickUpQueries

struct ClickUpFilters {
    std::optional<QString> workspace;
    QStringList spaces;
    QStringList lists;
    QStringList statuses; // each in its normal form
    int within = 1;

    // The words a kind reads; throws ClickUpError::unknownKind for another kind.
    static QStringList keys(const QString &kind);
    // Throws unknownKind, or ClickUpError::invalid with the first check that fails.
    ClickUpFilters(const QString &kind, const QString &body);
    ClickUpFilters(const ClickUpQuery &query, const QString &body);
    ClickUpFilters() = default;

    // Lower case, cut at white space and "_", empty words dropped, joined by "_".
    static QString normalStatus(const QString &name);

    bool operator==(const ClickUpFilters &) const = default;
};

// "clickup.assigned" and "clickup.due".
struct ClickUpTasksForm {
    QString workspace;
    QStringList spaces;
    QStringList lists;
    QStringList statuses;
    int within = defaultDays;

    static constexpr int minimumDays = 0, maximumDays = 14, defaultDays = 1;

    static auto form()
    {
        using F = ClickUpTasksForm;
        namespace D = DeclaredForms;
        return D::fields(D::fixed<F>(u"assignee:me"), D::word(u"workspace", &F::workspace),
                         D::words(u"spaces", u"space", &F::spaces), D::words(u"lists", u"list", &F::lists),
                         D::written(u"statuses", &F::statuses, &statusWords),
                         D::numberUnlessDefault(u"within", u"within", &F::within, u"d"));
    }
    // "status:a,b" with each status in its normal form.
    static QStringList statusWords(const QStringList &statuses);
    static ClickUpTasksForm read(const QString &query);
    QUENLARK_DECLARED_FORM(ClickUpTasksForm);
};

// "clickup.list".
struct ClickUpListForm {
    QString list;

    static auto form() { return DeclaredForms::fields(DeclaredForms::word(u"list", &ClickUpListForm::list)); }
    static ClickUpListForm read(const QString &query);
    QUENLARK_DECLARED_FORM(ClickUpListForm);
};
