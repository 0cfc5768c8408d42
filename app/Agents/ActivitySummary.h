#pragma once
// What goes on under a notch cell: its rows of activity (agent
// conversations, sessions, alert rows, monitors, a local model at work), the
// one state of the whole cell derived from them, where a cell draws its
// weekly ring, and the agent card's height. (The open card itself is the
// island's NotchAgentSession.)

#include "Connectors/AgentKind.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QUrl>

#include <optional>

// A link a card or row offers; following it may acknowledge the alert.
struct CardAction {
    QString title;
    QUrl url;
    bool acknowledges = false;
    bool operator==(const CardAction &) const = default;
};

struct AgentSession {
    enum class State { busy, waiting, success, idle };

    QString id;
    QString name;
    QString detail;
    State state = State::idle;
    std::optional<QString> waitingFor;
    QDateTime since;
    std::optional<qint32> processID;
    std::optional<QString> label;
    std::optional<QString> trailingDetail;
    std::optional<AgentKind> agent;
    QList<AgentKind> agents;
    bool snoozes = false;
    std::optional<CardAction> link;

    // "working", "waiting", "complete", "idle".
    static QString word(State state);

    bool operator==(const AgentSession &) const = default;
};

struct ActivitySummary {
    enum class State { working, waiting, success, idle };

    State state = State::idle;
    QList<AgentSession> sessions; // never empty
    qint64 queued = 0;            // never negative
    std::optional<QString> note;

    // No summary for no rows. Otherwise waiting beats busy (working), busy
    // beats success, success beats idle, wherever the rows stand.
    static std::optional<ActivitySummary> make(QList<AgentSession> sessions, qint64 queued,
                                               std::optional<QString> note);

    bool operator==(const ActivitySummary &) const = default;
};

// Where a cell draws the ring of a weekly usage limit.
enum class WeeklyRing { off, inside, outside };

namespace WeeklyRings {
const QList<WeeklyRing> &allCases();
QString rawValue(WeeklyRing ring);
// Exactly "off", "inside" or "outside".
std::optional<WeeklyRing> fromRawValue(QStringView raw);
} // namespace WeeklyRings

namespace AgentCardSizing {
constexpr double minimumHeight = 96;
constexpr double maximumHeight = 400;
constexpr double openWidth = 560;
// The card's height for a content height: rounded up to a whole point,
// kept between 96 and 400.
double fit(double contentHeight);
// The largest of the heights the content reports; 0 for none.
double preferred(const QList<double> &reported);
} // namespace AgentCardSizing
