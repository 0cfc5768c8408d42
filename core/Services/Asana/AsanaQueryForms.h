#pragma once
// The Asana filters ("assignee:me within:1d project:1202178852626547"): which
// words each kind reads, what they mean and every refusal; and the editor
// records of the kinds, read from and written back to the query text. Pure:
// nothing here sends a request.

#include "Connectors/DeclaredForms.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

// What a kind reads and watches: its words, whether it watches one
// project's tasks (else the user's own), whether it keeps only the tasks due
// within its window, and whether it reads the comments on the user's tasks.
struct AsanaQuery {
    QString kind;
    QStringList keys;
    bool oneProject = false;
    bool dueOnly = false;
    bool comments = false;

    // The query of a kind id; AsanaError::unknownKind for a kind that is not Asana's.
    static const AsanaQuery &of(const QString &kind);
};

namespace AsanaQueries {
const AsanaQuery &assigned();
const AsanaQuery &due();
const AsanaQuery &project();
const AsanaQuery &comments();
} // namespace AsanaQueries

struct AsanaFilters {
    std::optional<QString> workspace;
    QStringList projects;
    int within = 1;
    int sinceHours = 24;
    bool mentionsOnly = false;

    // The words a kind reads, in the order messages list them; throws
    // AsanaError::unknownKind for a kind that is not Asana's.
    static QStringList keys(const QString &kind);
    // Throws AsanaError::invalid with the first check that fails.
    AsanaFilters(const QStringList &keys, bool oneProject, const QString &body);
    AsanaFilters() = default;

    // "1d" for 24, "36h" for 36.
    static QString hoursText(int hours);

    bool operator==(const AsanaFilters &) const = default;
};

// "asana.assigned", "asana.due" and "asana.comments".
struct AsanaTasksForm {
    QString workspace;
    QStringList projects;
    int within = defaultDays;
    int sinceHours = defaultSinceHours;
    bool mentionsOnly = false;

    static constexpr int minimumDays = 0, maximumDays = 14, defaultDays = 1;
    static constexpr int minimumSinceHours = 1, maximumSinceHours = 168, defaultSinceHours = 24;

    static auto form()
    {
        using F = AsanaTasksForm;
        namespace D = DeclaredForms;
        return D::fields(D::fixed<F>(u"assignee:me"), D::word(u"workspace", &F::workspace),
                         D::words(u"projects", u"project", &F::projects),
                         D::numberUnlessDefault(u"within", u"within", &F::within, u"d"),
                         D::written(u"sinceHours", &F::sinceHours, +[](const int &hours) {
                             return hours == defaultSinceHours
                                        ? QStringList()
                                        : QStringList{QStringLiteral("since:") + AsanaFilters::hoursText(hours)};
                         }),
                         D::flagWhenOn(u"mentionsOnly", u"only:mentions", &F::mentionsOnly));
    }
    static AsanaTasksForm read(const QString &query);
    QUENLARK_DECLARED_FORM(AsanaTasksForm);
};

// "asana.project".
struct AsanaProjectForm {
    QString project;

    static auto form() { return DeclaredForms::fields(DeclaredForms::word(u"project", &AsanaProjectForm::project)); }
    static AsanaProjectForm read(const QString &query);
    QUENLARK_DECLARED_FORM(AsanaProjectForm);
};
