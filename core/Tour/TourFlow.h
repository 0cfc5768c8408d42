#pragma once
// The guided tour without any view: its steps in order with their texts,
// where each is shown and what it rings, the events that move it, the state
// machine, the stored completion, the demonstration's data and where the
// floating card goes beside the island (y-up screen coordinates, as in
// Onboarding.h).

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <optional>
#include <utility>

class QSettings;

enum class TourStep {
    island = 1,
    gear,
    newMonitor,
    monitorChooser,
    create,
    watching,
    alerted,
    agent,
    inbox,
    resolve,
    alertPage,
    alerts,
    agents,
    dashboards,
    connectors,
    connectorChooser,
    general,
    done,
};

enum class TourPlace { island, inbox, settings };

enum class TourFlowEvent {
    monitorChooserOpened,
    connectorChooserOpened,
    acknowledged,
    agentStarted,
    resolved,
    islandOpened,
    settingsOpened,
    inboxOpened,
    demoFired,
};

namespace TourSteps {
QList<TourStep> allCases();
std::optional<TourStep> fromRaw(int raw);
QString name(TourStep step);
QString title(TourStep step);
QString message(TourStep step);
TourPlace place(TourStep step);
bool isAtIsland(TourStep step);
bool isAction(TourStep step);
std::optional<QString> anchor(TourStep step);
std::optional<QString> section(TourStep step);
std::optional<TourStep> next(TourStep step);
std::optional<TourStep> previous(TourStep step);
// (index, of): the step's place in the 17-part progress bar.
std::pair<int, int> progress(TourStep step);
} // namespace TourSteps

struct TourFlow {
    TourStep step = TourStep::island;
    bool isFinished = false;

    TourFlow() = default;
    explicit TourFlow(TourStep at) : step(at) {}
    bool operator==(const TourFlow &) const = default;

    void next();
    void back();
    void skip();
    void handle(TourFlowEvent event);
};

namespace TourAnchor {
inline QString newMonitor() { return QStringLiteral("monitor.new"); }
inline QString addConnector() { return QStringLiteral("connector.add"); }
inline QString resolve() { return QStringLiteral("inbox.resolve"); }
} // namespace TourAnchor

namespace Tour {
QString completedKey();
// Between entering "watching" and the demo firing.
constexpr int demoDelayMs = 3000;
// The inbox hot key's label on this desktop.
QString inboxShortcut();
bool startsAfterWelcome(bool started, bool completed);
bool isCompleted(const QSettings &defaults);
void markCompleted(QSettings &defaults);
} // namespace Tour

namespace TourDemoData {
// "Demo", the connector name shown for the demo.
QString connector();
QString provider();
// The demo monitor's pretend form: (label, value) rows.
QList<std::pair<QString, QString>> form();
} // namespace TourDemoData

namespace TourPlacement {
constexpr double gap = 24;
constexpr double inset = 16;
QRectF frame(QSizeF size, const std::optional<QRectF> &notch, const QRectF &screen, const QRectF &visible,
             double panels);
} // namespace TourPlacement
