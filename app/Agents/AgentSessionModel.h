#pragma once
// One session as the dock, the Agents pane's rows and pages and the terminal
// area show it: its state, its actions, what stands over or in place of its
// terminal, its origin line and its folder. Holds the id only and reads the
// hub and the watch center again whenever either publishes.

#include "Agents/AgentViews.h"

#include <QtCore/QVariantList>

class AgentSessionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString sessionId READ sessionId WRITE setSessionId NOTIFY sessionIdChanged)
    Q_PROPERTY(bool canOpenSetup MEMBER m_canOpenSetup NOTIFY changed)
    Q_PROPERTY(bool exists READ exists NOTIFY changed)
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString kindName READ kindName NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString stateWord READ stateWord NOTIFY changed)
    Q_PROPERTY(QString dotTone READ dotTone NOTIFY changed)
    Q_PROPERTY(bool runs READ runs NOTIFY changed)
    Q_PROPERTY(QString firstAction READ firstAction NOTIFY changed)
    Q_PROPERTY(QString secondAction READ secondAction NOTIFY changed)
    Q_PROPERTY(QString archiveHelp READ archiveHelp NOTIFY changed)
    Q_PROPERTY(QStringList menu READ menu NOTIFY changed)
    Q_PROPERTY(QString overlay READ overlay NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(QString endedText READ endedText NOTIFY changed)
    Q_PROPERTY(QString setupButton READ setupButton NOTIFY changed)
    Q_PROPERTY(QObject *terminal READ terminal NOTIFY changed)
    Q_PROPERTY(bool takesFocus READ takesFocus NOTIFY changed)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
    Q_PROPERTY(bool opensAlert READ opensAlert NOTIFY changed)
    Q_PROPERTY(bool opensMonitor READ opensMonitor NOTIFY changed)
    Q_PROPERTY(QString workingDirectory READ workingDirectory NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
public:
    explicit AgentSessionModel(QObject *parent = nullptr);

    QString sessionId() const { return m_id.isNull() ? QString() : m_id.toString(QUuid::WithoutBraces); }
    void setSessionId(const QString &id);

    bool exists() const { return m_record.has_value(); }
    QString kind() const;
    QString kindName() const;
    QString title() const { return m_record ? m_record->title : QString(); }
    // The state's case name: "needsYou", "working", ...
    QString state() const;
    QString stateWord() const { return m_state.word(); }
    QString dotTone() const { return AgentStateTone::dot(m_state); }
    bool runs() const { return m_state.runs(); }
    // "stop", "resume" or "".
    QString firstAction() const;
    // "archive" or "unarchive".
    QString secondAction() const;
    QString archiveHelp() const;
    QStringList menu() const;
    // "none", "preparing", "failed", "endedOverTerminal", "ended".
    QString overlay() const;
    QString problem() const { return m_state.message; }
    QString endedText() const;
    QString setupButton() const;
    QObject *terminal() const;
    // The hub asked to bring this running session forward.
    bool takesFocus() const;
    QVariantList chips() const;
    bool opensAlert() const;
    bool opensMonitor() const;
    QString workingDirectory() const { return m_record ? m_record->workingDirectory : QString(); }
    QString subtitle() const;

    // "Stop", "Resume", "Archive", "Unarchive".
    Q_INVOKABLE void perform(const QString &action);
    // The terminal view was shown: a standing focus request is consumed.
    Q_INVOKABLE void terminalShown();
    Q_INVOKABLE QString alertId() const;
    Q_INVOKABLE QString monitorId() const;

Q_SIGNALS:
    void sessionIdChanged();
    void changed();

private:
    void refresh();

    QUuid m_id;
    std::optional<AgentRecord> m_record;
    AgentState m_state;
    bool m_canOpenSetup = false;
};
