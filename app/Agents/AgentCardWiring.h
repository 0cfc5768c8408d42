#pragma once
// What an agent card beside the island or the edge bar is wired to: the
// session it shows, the help of its open button and what that button does
// (the inbox on the session while the bar is the surface, the session's
// page otherwise; fixed when the card is built), switching to another
// session, and following the link of the alert it works on. The card's link
// is a web page only: the alert must have a single row whose item names an
// http or https address. The same wiring serves both surfaces; each passes
// its own actions.

#include "Agents/ActivitySummary.h"

#include "Agents/AgentRecord.h"
#include "Alerts/WatchAlert.h"

#include <QtCore/QObject>
#include <QtCore/QUuid>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

struct ItemDetail;

namespace AgentCardLinks {
// The link a row or card offers for an item: its web address with the
// detail's open title, else the monitor's; none without either, or for any
// other scheme than http and https.
std::optional<CardAction> link(const std::optional<ItemDetail> &detail, const std::optional<QString> &itemOpenTitle);

struct Lookups {
    std::function<std::optional<AgentRecord>(const QUuid &)> record;
    QList<WatchAlert> alerts;
    // The monitor's own open title, when the monitor is known.
    std::function<std::optional<std::optional<QString>>(const QString &monitorID)> itemOpenTitle;
    // The item behind the alert's single row.
    std::function<std::optional<ItemDetail>(const WatchAlert &)> detail;
};
// The card's link for a session: none unless it works on an alert that is
// still there, has exactly one row and belongs to a known monitor.
std::optional<CardAction> of(const QUuid &session, const Lookups &lookups);
} // namespace AgentCardLinks

class AgentCardWiring : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the surface that shows the card")
    Q_PROPERTY(QString sessionId READ sessionId CONSTANT)
    Q_PROPERTY(QString openHelp READ openHelp CONSTANT)
    // { title, url } or null.
    Q_PROPERTY(QVariant link READ link CONSTANT)
public:
    struct Actions {
        // The bar is the surface when the card is built.
        bool bar = false;
        std::function<void(const QUuid &)> showInbox;     // open, on the bar
        std::function<void(const QUuid &)> openAgentPage; // open, on the island
        std::function<void(const QUuid &)> showInBar;     // switch, on the bar
        std::function<void(const QUuid &)> switchCard;    // switch, on the island
        std::function<void(const QString &monitorID, const CardAction &)> follow;
        std::function<void()> close;
    };

    AgentCardWiring(const QUuid &session, std::optional<QString> monitorID, std::optional<CardAction> link,
                    Actions actions, QObject *parent = nullptr);

    static QString openHelpFor(bool bar);

    QUuid session() const { return m_session; }
    QString sessionId() const { return m_session.toString(QUuid::WithoutBraces); }
    QString openHelp() const { return openHelpFor(m_actions.bar); }
    QVariant link() const;
    const std::optional<CardAction> &cardLink() const { return m_link; }

    Q_INVOKABLE void open();
    Q_INVOKABLE void show(const QString &sessionId);
    Q_INVOKABLE void follow();
    Q_INVOKABLE void close();

private:
    QUuid m_session;
    std::optional<QString> m_monitor;
    std::optional<CardAction> m_link;
    Actions m_actions;
};
