#pragma once
// The structured forms the editor shows for a Linear query: the issue form
// written to and read from the IssueFilter object, and the key:value forms
// of the inbox and project-health kinds (which are also how those kinds'
// queries are read for a run).

#include "Connectors/DeclaredForms.h"
#include "Support/JSONValue.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

struct LinearIssueForm {
    struct Assignee {
        enum class Kind { anyone, me, unassigned, email };
        Kind kind = Kind::anyone;
        QString address;
        bool operator==(const Assignee &) const = default;
    };

    QStringList teams;
    bool openOnly = false;
    QSet<QString> stateTypes;
    QStringList stateNames;
    QSet<int> priorities;
    Assignee assignee;
    QStringList labels;
    QString createdWithin;
    QSet<QString> risks;

    static const QStringList &allStateTypes();
    static const QStringList &doneTypes();
    static const QList<int> &allPriorities();
    static const QStringList &windows();
    static const QStringList &allRisks();

    // None when the text does not read as a JSON object or holds anything the form cannot show.
    static std::optional<LinearIssueForm> fromQuery(const QString &text);
    static std::optional<LinearIssueForm> fromFilter(const JSONObject &filter);
    JSONObject filter() const;
    QString query() const;

    bool operator==(const LinearIssueForm &) const = default;
};

struct LinearInboxForm {
    QSet<QString> categories;

    static auto form()
    {
        using F = LinearInboxForm;
        return DeclaredForms::fields(
            DeclaredForms::written(u"categories", &F::categories, &F::allCategories, &categoryWords));
    }
    // The notification categories Linear sends today.
    static const QStringList &allCategories();
    // "category:a,b" in the order above; "category:all" for none.
    static QStringList categoryWords(const QSet<QString> &categories);
    // Throws LinearError::invalid with the parser's sentences.
    static LinearInboxForm checking(const QString &text);
    static LinearInboxForm read(const QString &text) { return checking(text); }
    QUENLARK_DECLARED_FORM(LinearInboxForm);
};

struct LinearProjectsForm {
    QSet<QString> healths = defaultHealths();
    QString team;
    QString project;

    static auto form()
    {
        using F = LinearProjectsForm;
        return DeclaredForms::fields(DeclaredForms::set(u"healths", u"health", &F::healths, &F::allHealths),
                                     DeclaredForms::word(u"team", &F::team),
                                     DeclaredForms::word(u"project", &F::project));
    }
    static const QStringList &allHealths();
    static QSet<QString> defaultHealths();
    static LinearProjectsForm checking(const QString &text);
    static LinearProjectsForm read(const QString &text) { return checking(text); }
    // The ProjectUpdateFilter: the last 14 days, and the team or project when given.
    JSONObject filter() const;

    QUENLARK_DECLARED_FORM(LinearProjectsForm);
};
