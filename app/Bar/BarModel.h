#pragma once
// The edge bar's observable state. The presenter publishes what the bar
// shows (entries, agents, counts, mute); the bar controller publishes what
// the pointer does (expanded, hovered part and row, more part, settings).
// Dots, resting dots and the layout are derived on each read.

#include "Bar/BarLayout.h"
#include "Inbox/InboxEntry.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtGui/QColor>

#include <optional>

namespace BarTone {
QColor needs();
QColor working();
QColor done();
QColor idle();
QColor surface();
QColor count();
} // namespace BarTone

// The actions of the unfolded more part, in their order along the bar.
enum class BarMore { settings, mute, check, monitors, dashboards };

namespace BarMores {
const QList<BarMore> &allCases();
} // namespace BarMores

class BarModel : public QObject {
    Q_OBJECT
public:
    struct Agent {
        enum class Status { asks, working, done, idle };
        QString id;
        QString kind;
        QString title;
        QString project;
        Status status = Status::idle;
        std::optional<QUuid> session;
        bool endsProcess = false;
        std::optional<QUrl> file;
        bool operator==(const Agent &) const = default;
    };

    using QObject::QObject;

    NotchEdge edge = NotchEdge::right;
    bool expanded = false;
    std::optional<BarLayout::Part> hovered;
    std::optional<QString> hoveredRow;
    int badge = 0;
    QList<InboxEntry> entries; // the inbox entries listed, in inbox order
    QSet<QString> snoozable;
    QList<Agent> agents;
    std::optional<QString> usage;
    bool muted = false;
    int notices = 0;
    bool moreOpen = false;
    bool showsSettings = false;

    // Agents by status (asks, working, done, idle), stable, at most six.
    QList<Agent> dots() const;
    // The tab's colours: needs for a badge, then each non-idle dot's tone; at most four.
    QList<QColor> restDots() const;
    BarLayout layout() const;

    // Tells the observers that fields changed.
    void publish() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();
};

namespace BarTone {
// An agent's dot: needs for asks, then working, done and idle.
QColor status(BarModel::Agent::Status status);
} // namespace BarTone
