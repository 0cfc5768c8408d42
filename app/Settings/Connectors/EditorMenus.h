#pragma once
// The monitor editor's shared option rules: the chips that edit a set of
// options, the menus of minutes ("Stuck after") and of due windows in days,
// and the words of the GitHub repositories' access badge. QML reads them
// through the `EditorMenus` singleton; the field views' controls
// (SetChips, StuckAfterMenu, DueWindowMenu, BranchField) are drawn from them.

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

namespace EditorMenuRules {

struct Option {
    int value = 0;
    QString label;
    bool operator==(const Option &) const = default;
};

// "In progress" for "in_progress": "_" then "-" become spaces, the first
// character is upper-cased.
QString chipTitle(const QString &option);
// A chip is dimmed when it is the one chosen option the set must keep.
bool chipDisabled(bool keepsOne, bool chosen, qsizetype chosenCount);
// "1 minute", "25 minutes", "1 hour", "1 h 40 min", "6 hours".
QString minutesLabel(int minutes);
// "Today", "Today or tomorrow", "Within 1 day", "Within 5 days".
QString daysLabel(int days);
// The presets with the current value, without duplicates, ascending.
QList<Option> stuckAfterOptions(int current);
QList<Option> dueWindowOptions(int current);
// The repository reach words: "Access confirmed", and the sentence naming
// the repositories the token cannot see.
QString gitHubRepositoriesMissing(const QStringList &names);
// Only "owner/name" values are judged by the badge.
bool gitHubRepositoriesApplies(const QString &token);

} // namespace EditorMenuRules

class EditorMenus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString chipTitle(const QString &option) const { return EditorMenuRules::chipTitle(option); }
    Q_INVOKABLE bool chipDisabled(bool keepsOne, bool chosen, int chosenCount) const
    {
        return EditorMenuRules::chipDisabled(keepsOne, chosen, chosenCount);
    }
    Q_INVOKABLE QVariantList stuckAfterOptions(int current) const;
    Q_INVOKABLE QVariantList dueWindowOptions(int current) const;
    Q_INVOKABLE QString gitHubRepositoriesMissing(const QStringList &names) const
    {
        return EditorMenuRules::gitHubRepositoriesMissing(names);
    }
    Q_INVOKABLE bool gitHubRepositoriesApplies(const QString &token) const
    {
        return EditorMenuRules::gitHubRepositoriesApplies(token);
    }
};
