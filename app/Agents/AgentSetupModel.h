#pragma once
// The "AI Agents" section of the general settings: every supported agent
// with its setup as the hub knows it, its install, sign-in and docs buttons
// and its on/off switch, and the setup terminal while a task is shown.

#include "Agents/AgentViews.h"

#include <QtCore/QVariantList>

class AgentSetupModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Each: kind, name, checking, status, tone, details, installable,
    // installEnabled, installHelp, otherWays (each: title, enabled),
    // signsIn, docs, on, onHelp.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(bool hasTask READ hasTask NOTIFY changed)
    Q_PROPERTY(QString taskTitle READ taskTitle NOTIFY changed)
    Q_PROPERTY(QString taskKind READ taskKind NOTIFY changed)
    // The setup command's terminal, as the hub's terminal view takes it.
    Q_PROPERTY(QObject *taskTerminal READ taskTerminal NOTIFY changed)
public:
    explicit AgentSetupModel(QObject *parent = nullptr);

    QVariantList rows() const;
    bool running() const;
    bool hasTask() const;
    QString taskTitle() const;
    QString taskKind() const;
    QObject *taskTerminal() const;

    Q_INVOKABLE void checkAgain();
    Q_INVOKABLE void install(const QString &kind, int option = -1);
    Q_INVOKABLE void signIn(const QString &kind);
    Q_INVOKABLE void closeTask();
    Q_INVOKABLE void setOn(const QString &kind, bool on);
    Q_INVOKABLE void openDocs(const QString &kind);

Q_SIGNALS:
    void changed();
};
