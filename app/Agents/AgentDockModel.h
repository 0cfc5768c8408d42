#pragma once
// The agent dock under an alert: one tab per session on the alert, the
// agents offered for a new session, the shown session, whether its terminal
// is hidden, and the terminal's height (one value for every dock, kept in
// the preferences under "agentDockHeight").

#include "Agents/AgentViews.h"

#include <QtCore/QVariantList>

class AgentDockModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The alert's id, or a monitor's id after "monitor:".
    Q_PROPERTY(QString subject READ subjectText WRITE setSubjectText NOTIFY changed)
    Q_PROPERTY(double maxTerminalHeight MEMBER m_bound NOTIFY changed)
    Q_PROPERTY(bool draws READ draws NOTIFY changed)
    // Each: id, kind, name, word, tone, selected.
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY changed)
    // Each: kind, label, help.
    Q_PROPERTY(QVariantList offered READ offered NOTIFY changed)
    Q_PROPERTY(QString shown READ shown NOTIFY changed)
    Q_PROPERTY(bool collapsed READ collapsed NOTIFY changed)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY changed)
    Q_PROPERTY(double terminalHeight READ terminalHeight NOTIFY changed)
    Q_PROPERTY(bool dragging READ dragging NOTIFY changed)
public:
    explicit AgentDockModel(QObject *parent = nullptr);

    QString subjectText() const;
    void setSubjectText(const QString &text);
    bool draws() const;
    QVariantList tabs() const;
    QVariantList offered() const;
    QString shown() const;
    bool collapsed() const { return m_collapsed; }
    bool isOpen() const { return !shown().isEmpty() && !m_collapsed; }
    double terminalHeight() const;
    bool dragging() const { return m_dragStart.has_value(); }
    double storedHeight() const;

    Q_INVOKABLE void select(const QString &id);
    Q_INVOKABLE void launch(const QString &kind);
    Q_INVOKABLE void toggleCollapsed();
    // A resize drag moved by `translation` points down (up is negative).
    Q_INVOKABLE void drag(double translation);
    Q_INVOKABLE void endDrag();

Q_SIGNALS:
    void changed();

private:
    QList<AgentRecord> sessions() const;

    std::optional<AgentRecord::Subject> m_subject;
    std::optional<QUuid> m_selection;
    bool m_collapsed = false;
    double m_bound = 10000;
    std::optional<double> m_dragStart;
};
