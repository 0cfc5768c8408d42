#pragma once
// The menus, chips and example lists of the GitLab, Vercel, web feed,
// Confluence tasks and reminders field forms, worked out here so the views
// only lay them out. QML reads them through the `HostedFieldMenus`
// singleton; each option is { value, label }.

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

namespace HostedFieldOptions {

// A service's word as shown: "_" and "-" made spaces, the first letter
// upper-cased ("waiting_for_resource" reads "Waiting for resource").
QString wordLabel(const QString &word);

// GitLab: "Whose" and "State" of merge requests or issues (by the kind),
// the pipeline statuses, the to-do actions and item types (chip words).
QVariantList gitLabWhose(const QString &kind);
QVariantList gitLabStates(const QString &kind);
QVariantList gitLabStatuses();
QStringList gitLabTodoActions();
QStringList gitLabTodoTypes();

// Vercel: the environment menu ("Any", then the targets), the deployment
// states as chips with their titles ("error" is "Failed"), the domain
// problems, and the certificate days menu with the current value among
// 7, 14, 30 and 60, ascending.
QVariantList vercelEnvironments();
QStringList vercelStates();
QString vercelStateTitle(const QString &state);
QStringList vercelProblems();
QVariantList vercelCertificateDays(qint64 current);

// Confluence tasks: the "Show" menu and the "Due within" menu.
QVariantList confluenceTaskShows();
QVariantList confluenceDueWindows();

// The feeds the "Start From" menu offers: { title, feed } in order.
QVariantList exampleFeeds();
QString feedPlaceholder();

// Reminders priorities: { value, label }, highest first.
QVariantList reminderPriorities();

} // namespace HostedFieldOptions

class HostedFieldMenus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString wordLabel(const QString &word) const { return HostedFieldOptions::wordLabel(word); }
    Q_INVOKABLE QVariantList gitLabWhose(const QString &kind) const { return HostedFieldOptions::gitLabWhose(kind); }
    Q_INVOKABLE QVariantList gitLabStates(const QString &kind) const { return HostedFieldOptions::gitLabStates(kind); }
    Q_INVOKABLE QVariantList gitLabStatuses() const { return HostedFieldOptions::gitLabStatuses(); }
    Q_INVOKABLE QStringList gitLabTodoActions() const { return HostedFieldOptions::gitLabTodoActions(); }
    Q_INVOKABLE QStringList gitLabTodoTypes() const { return HostedFieldOptions::gitLabTodoTypes(); }
    Q_INVOKABLE QVariantList vercelEnvironments() const { return HostedFieldOptions::vercelEnvironments(); }
    Q_INVOKABLE QStringList vercelStates() const { return HostedFieldOptions::vercelStates(); }
    Q_INVOKABLE QString vercelStateTitle(const QString &state) const { return HostedFieldOptions::vercelStateTitle(state); }
    Q_INVOKABLE QStringList vercelProblems() const { return HostedFieldOptions::vercelProblems(); }
    Q_INVOKABLE QVariantList vercelCertificateDays(qint64 current) const
    {
        return HostedFieldOptions::vercelCertificateDays(current);
    }
    Q_INVOKABLE QVariantList confluenceTaskShows() const { return HostedFieldOptions::confluenceTaskShows(); }
    Q_INVOKABLE QVariantList confluenceDueWindows() const { return HostedFieldOptions::confluenceDueWindows(); }
    Q_INVOKABLE QVariantList exampleFeeds() const { return HostedFieldOptions::exampleFeeds(); }
    Q_INVOKABLE QString feedPlaceholder() const { return HostedFieldOptions::feedPlaceholder(); }
    Q_INVOKABLE QVariantList reminderPriorities() const { return HostedFieldOptions::reminderPriorities(); }
};
