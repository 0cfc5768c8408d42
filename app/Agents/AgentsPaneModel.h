#pragma once
// The Agents pane: the list of every recorded session (a strip of the last
// three days' figures, the Active and Archived filter, one row per session)
// or, with no session at all, the empty state with the supported agents and
// their setup. The route (list or a session's page) belongs to the host;
// the filter starts at Active each time the list comes back.

#include "Agents/AgentViews.h"

#include <QtCore/QVariantList>

class AgentsPaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString route READ route WRITE setRoute NOTIFY routeChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY changed)
    Q_PROPERTY(bool hasRecords READ hasRecords NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QVariantList filterOptions READ filterOptions NOTIFY changed)
    Q_PROPERTY(QString emptyFilterText READ emptyFilterText NOTIFY changed)
    Q_PROPERTY(QVariantList figures READ figures NOTIFY changed)
    Q_PROPERTY(QVariantList agents READ agents NOTIFY changed)
public:
    explicit AgentsPaneModel(QObject *parent = nullptr);

    // A session's id, or empty for the list.
    QString route() const { return m_route; }
    void setRoute(const QString &route);
    QString filter() const { return m_archived ? QStringLiteral("archived") : QStringLiteral("active"); }
    void setFilter(const QString &filter);
    bool hasRecords() const;
    // Each: id, kind, title, runs, detail, word, capsuleTone, ringTone.
    QVariantList rows() const;
    // For the scope bar: id, title, count.
    QVariantList filterOptions() const;
    QString emptyFilterText() const;
    // Each: value, label.
    QVariantList figures() const;
    // The empty state's agents: kind, name, command, capsule text, tone, dot.
    QVariantList agents() const;

    Q_INVOKABLE void open(const QString &sessionId) { setRoute(sessionId); }
    Q_INVOKABLE void back() { setRoute({}); }

Q_SIGNALS:
    void routeChanged();
    void changed();

private:
    QString m_route;
    bool m_archived = false;
};
