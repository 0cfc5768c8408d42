#pragma once
// The ready-made monitors offered for the user's connectors: the gallery's
// recommended examples for their providers, less those the user has or once
// added. The offer names the tools, lists the monitors and adds them all
// with one button; each added one is remembered so it is never offered again
// for that connector.

#include "Watch/RecommendedMonitors.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class WatchCenter;

namespace RecommendedMonitors {

// How an add ended: every recommendation saved (`problem` none), or
// `added` saved before the next failed with `problem`; the rest untried.
struct Outcome {
    qsizetype added = 0;
    std::optional<QString> problem;

    bool operator==(const Outcome &) const = default;
    // "Added 2 monitors"; "Added 1 monitor, then stopped: …"; the problem
    // alone when nothing was saved.
    QString message() const;
};

// The recommendations' provider ids in catalogue order.
QStringList providers(const QList<Recommendation> &recommendations);
// Their providers' names and the monitors' names, joined for a sentence.
QString tools(const QList<Recommendation> &recommendations);
QString titles(const QList<Recommendation> &recommendations);

// What would be offered now for `connectors` (connectors with a problem get
// nothing). Reads only.
QList<Recommendation> offered(const WatchCenter &center, const QList<Connector> &connectors);
// Saves each offered monitor in turn, remembering each at once; stops at
// the first failure. None when there was nothing to add.
std::optional<Outcome> add(WatchCenter &center, const QList<Connector> &connectors);

} // namespace RecommendedMonitors

// The banner's state over a watch center and a set of connectors: the offer
// while there is one, then the confirmation of the last add.
class RecommendedMonitorsOffer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the panes that show it")
    // "offer", "added" or "" (nothing drawn).
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QStringList providers READ providers NOTIFY changed)
    // Each offered provider's mark: {provider, name, color}.
    Q_PROPERTY(QVariantList marks READ marks NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(bool isProblem READ isProblem NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
public:
    RecommendedMonitorsOffer(WatchCenter &center, QObject *parent = nullptr);

    void setConnectors(const QList<Connector> &connectors);
    QString state() const;
    QStringList providers() const;
    QVariantList marks() const;
    QString title() const;
    QString detail() const;
    bool isProblem() const;
    QString buttonText() const;
    const std::optional<RecommendedMonitors::Outcome> &outcome() const { return m_outcome; }

    Q_INVOKABLE void addAll();

Q_SIGNALS:
    void changed();

private:
    void refresh();
    // After a check: worked out again only when the monitors changed.
    void monitorsMayHaveChanged();

    WatchCenter &m_center;
    QList<Connector> m_connectors;
    // The monitors the offer was worked out for.
    qint64 m_monitorsVersion = -1;
    QList<RecommendedMonitors::Recommendation> m_offered;
    std::optional<RecommendedMonitors::Outcome> m_outcome;
};
