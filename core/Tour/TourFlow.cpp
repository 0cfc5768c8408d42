/*
 * Runs the guided tour as a state machine over eighteen numbered steps. A table indexed by step
 * number holds the fixed facts, and stepping is arithmetic on that number, checked by fromRaw.
 * TourFlow moves either through next and back or through handle, which advances when the current
 * step sees the event it waits for and can jump ahead when the user has already dealt with the
 * alert. The rest stores completion in the settings, supplies the demo's form and computes where
 * the floating card goes.
 */
#include "Tour/TourFlow.h"

#include "Tour/Onboarding.h"
#include "Tour/TourDemo.h"

#include <QtCore/QSettings>

#include <algorithm>

namespace {

// One row per step. The rows carry no step number, so their order must match the enum; a row out
// of place gives its facts to the wrong step.
struct TourStepFacts {
    const char *name;
    const char *title;
    TourPlace place;
    bool atIsland;
    bool action;
    const char *anchor;  // empty: none
    const char *section; // empty: none
};

// In step order, raw value 1 first.
const TourStepFacts tourStepTable[] = {
    {"island", "This is your island", TourPlace::island, true, false, "", ""},
    {"gear", "Now, the palm", TourPlace::island, true, false, "", ""},
    {"newMonitor", "Start a monitor", TourPlace::settings, false, false, "monitor.new", "monitors"},
    {"monitorChooser", "Choose where it runs", TourPlace::settings, false, false, "", "monitors"},
    {"create", "Create your first monitor", TourPlace::settings, false, false, "monitors", "monitors"},
    {"watching", "It's watching", TourPlace::settings, false, false, "monitors", "monitors"},
    {"alerted", "Something needs you", TourPlace::island, true, false, "", ""},
    {"agent", "Hand it to an AI agent", TourPlace::island, true, true, "", ""},
    {"inbox", "Open your Inbox", TourPlace::island, true, false, "", ""},
    {"resolve", "Handle it here", TourPlace::inbox, false, true, "inbox.resolve", ""},
    {"alertPage", "More detail, on its page", TourPlace::settings, false, false, "alerts", "alerts"},
    {"alerts", "Alerts", TourPlace::settings, false, false, "alerts", "alerts"},
    {"agents", "Agents", TourPlace::settings, false, false, "agents", "agents"},
    {"dashboards", "Dashboards", TourPlace::settings, false, false, "dashboards", "dashboards"},
    {"connectors", "Add a connector", TourPlace::settings, false, false, "connector.add", "connectors"},
    {"connectorChooser", "Pick your tool", TourPlace::settings, false, false, "", "connectors"},
    {"general", "General", TourPlace::settings, false, false, "general", "general"},
    {"done", "You're set", TourPlace::settings, false, false, "", ""},
};

const TourStepFacts &tourFacts(TourStep step)
{
    // Raw values start at 1 and the table at 0: gear is 2 and reads row 1. The index isn't
    // checked, so the step must be one of the enum's values.
    return tourStepTable[static_cast<int>(step) - 1];
}

std::optional<QString> tourOptionalText(const char *text)
{
    if (!*text)
        return std::nullopt;
    return QString::fromLatin1(text);
}

} // namespace

QList<TourStep> TourSteps::allCases()
{
    QList<TourStep> steps;
    // 18 is the raw value of done, the last step. A new step also changes the limit in fromRaw,
    // the table, the texts in message and the 17 in progress.
    for (int raw = 1; raw <= 18; ++raw)
        steps << static_cast<TourStep>(raw);
    return steps;
}

std::optional<TourStep> TourSteps::fromRaw(int raw)
{
    // Turning away 0 and 19 is what lets next and previous step off either end and get none back.
    if (raw < 1 || raw > 18)
        return std::nullopt;
    return static_cast<TourStep>(raw);
}

QString TourSteps::name(TourStep step)
{
    return QString::fromLatin1(tourFacts(step).name);
}

QString TourSteps::title(TourStep step)
{
    return QString::fromUtf8(tourFacts(step).title);
}

QString TourSteps::message(TourStep step)
{
    // No default case, so a compiler that checks switches over enums can point out a step without
    // a text.
    switch (step) {
    case TourStep::island:
        return QStringLiteral("It lives on the edge of your screen and opens when something needs you: your Inbox, a dot "
                              "per AI agent, and the palm. Hover it to open it.");
    case TourStep::gear:
        return QStringLiteral("With the island open, click the palm at its foot, then ⚙: Settings and the rest are a "
                              "click away from there.");
    case TourStep::newMonitor:
        return QStringLiteral("Monitors live here. Click + to start one, here or in the page's corner once you have some.");
    case TourStep::monitorChooser:
        return QStringLiteral("Your connectors come first, then every tool with the kinds of monitor it has. One without "
                              "a connector asks you to add it.");
    case TourStep::create:
        return QStringLiteral("For the tour, one is ready: it watches a pretend GitHub, so it needs no account. Click "
                              "Create monitor.");
    case TourStep::watching:
        return TourDemo::monitorName()
               + QStringLiteral(" is in your list and runs its first check now. When it finds something, the island "
                                "tells you.");
    case TourStep::alerted:
        return QStringLiteral("The island opened with a sound: the demo found a failed deploy. It's in your Inbox, whose "
                              "button now shows a full tray and its count. Hover the island to see it.");
    case TourStep::agent:
        return QStringLiteral("Hover the failed deploy's row in the Inbox and click Claude: it works on it right there, "
                              "beside the island. For the demo it's a replay: no AI runs.");
    case TourStep::inbox:
        // Both texts that name the shortcut take it from inboxShortcut(), so they can't disagree.
        return QStringLiteral("Everything that needs you, in one window: click the island's Inbox, or press ")
               + Tour::inboxShortcut()
               + QStringLiteral(" from any app. The failed deploy is there, with Claude's work beside it.");
    case TourStep::resolve:
        return QStringLiteral("Each alert has its keys: E acknowledges it, seen and still open; ⇧E resolves it once "
                              "it's handled. Resolve the failed deploy: click Resolve, or press ⇧E.");
    case TourStep::alertPage:
        return QStringLiteral("When you need more: what fired, when and why, its rows, your notes and the agent's "
                              "terminal. O opens it from the Inbox; Settings › Alerts lists them all.");
    case TourStep::alerts:
        return QStringLiteral("Every time a monitor fired, new, acknowledged or resolved, with its notes.");
    case TourStep::agents:
        return QStringLiteral("Your coding agents' conversations on this computer over the last three days, and every "
                              "session started on an alert, the demo's among them. Resume, stop or archive those here.");
    case TourStep::dashboards:
        return QStringLiteral("Alerts raised, time to resolve and checks that failed, over a day, a week or a month.");
    case TourStep::connectors:
        return QStringLiteral("A connector is your account on a tool. Click + to add one.");
    case TourStep::connectorChooser:
        return QStringLiteral("Pick it and paste the token its form asks for; set when it expires and the island "
                              "reminds you. Click Test connector (GitHub also lists the repositories it can read), "
                              "then Add Connector.");
    case TourStep::general:
        return QStringLiteral("Opening at login, the watches folder, checking everything now, and your AI agents' CLIs.");
    case TourStep::done:
        return QStringLiteral("The demo is gone. Add a connector, then a monitor, and the island tells you when it "
                              "matters. Your Inbox holds what needs you: ")
               + Tour::inboxShortcut() + QStringLiteral(" opens it from any app.");
    }
    return {};
}

TourPlace TourSteps::place(TourStep step)
{
    return tourFacts(step).place;
}

bool TourSteps::isAtIsland(TourStep step)
{
    return tourFacts(step).atIsland;
}

bool TourSteps::isAction(TourStep step)
{
    return tourFacts(step).action;
}

std::optional<QString> TourSteps::anchor(TourStep step)
{
    return tourOptionalText(tourFacts(step).anchor);
}

std::optional<QString> TourSteps::section(TourStep step)
{
    return tourOptionalText(tourFacts(step).section);
}

std::optional<TourStep> TourSteps::next(TourStep step)
{
    // From done, 18 + 1 is out of range and gives none, which TourFlow::next takes as the end of
    // the tour.
    return fromRaw(static_cast<int>(step) + 1);
}

std::optional<TourStep> TourSteps::previous(TourStep step)
{
    // Back only within the settings part, never into the demo.
    if (static_cast<int>(step) <= static_cast<int>(TourStep::alerts))
        return std::nullopt;
    // The first step to get here is agents (13), which goes back to alerts (12).
    return fromRaw(static_cast<int>(step) - 1);
}

std::pair<int, int> TourSteps::progress(TourStep step)
{
    // Counts from zero: island is 0 of 17, an empty bar, and done is 17 of 17, a full one.
    return {static_cast<int>(step) - 1, 17};
}

void TourFlow::next()
{
    if (isFinished)
        return;
    // On the last step only the flag changes; step stays at done.
    if (const auto following = TourSteps::next(step))
        step = *following;
    else
        isFinished = true;
}

void TourFlow::back()
{
    if (isFinished)
        return;
    // Where previous gives none, the call leaves the flow as it was.
    if (const auto earlier = TourSteps::previous(step))
        step = *earlier;
}

void TourFlow::skip()
{
    // Keeps step where it was, so the flow still tells at which step the tour was left.
    isFinished = true;
}

// Events the current step doesn't wait for are ignored, so a caller may report them whenever they
// happen. Steps without a case here, such as create or general, move only through next and back.
void TourFlow::handle(TourFlowEvent event)
{
    if (isFinished)
        return;
    using E = TourFlowEvent;
    using S = TourStep;
    // Acknowledging counts as much as resolving: either way the alert has been dealt with.
    const bool settles = event == E::acknowledged || event == E::resolved;
    switch (step) {
    case S::island:
        if (event == E::islandOpened)
            next();
        break;
    case S::gear:
        if (event == E::settingsOpened)
            next();
        break;
    case S::newMonitor:
        if (event == E::monitorChooserOpened)
            next();
        break;
    case S::watching:
        if (event == E::demoFired)
            next();
        break;
    case S::alerted:
        // Three ways on: opening the island leads to the agent step, an agent already started
        // makes that step pointless and jumps to inbox, and an alert already settled skips agent,
        // inbox and resolve together.
        if (event == E::islandOpened)
            next();
        else if (event == E::agentStarted)
            step = S::inbox;
        else if (settles)
            step = S::alertPage;
        break;
    case S::agent:
        if (event == E::agentStarted)
            next();
        else if (settles)
            step = S::alertPage;
        break;
    case S::inbox:
        if (event == E::inboxOpened)
            next();
        else if (settles)
            step = S::alertPage;
        break;
    case S::resolve:
        // The step after resolve is alertPage, the same one the earlier steps jump to when the
        // alert is settled early.
        if (settles)
            next();
        break;
    case S::connectors:
        if (event == E::connectorChooserOpened)
            next();
        break;
    default:
        break;
    }
}

QString Tour::completedKey()
{
    return QStringLiteral("tour.completed");
}

QString Tour::inboxShortcut()
{
    return QStringLiteral("Ctrl+Alt+I");
}

bool Tour::startsAfterWelcome(bool started, bool completed)
{
    // Closing the welcome window without its "Start" doesn't begin the tour, and a tour already
    // completed isn't repeated.
    return started && !completed;
}

bool Tour::isCompleted(const QSettings &defaults)
{
    // A key that was never written gives an invalid value, which reads as false: not completed.
    return defaults.value(completedKey()).toBool();
}

void Tour::markCompleted(QSettings &defaults)
{
    defaults.setValue(completedKey(), true);
    // Writes to permanent storage now instead of at a later turn of the event loop.
    defaults.sync();
}

QString TourDemoData::connector()
{
    return QStringLiteral("Demo");
}

QString TourDemoData::provider()
{
    return QStringLiteral("github");
}

QList<std::pair<QString, QString>> TourDemoData::form()
{
    return {{QStringLiteral("Tool"), QStringLiteral("GitHub")},
            {QStringLiteral("Watch"), QStringLiteral("Failed workflow runs")},
            {QStringLiteral("Where"), QStringLiteral("acme/web · main")},
            {QStringLiteral("Check"), QStringLiteral("Every 5 minutes")},
            {QStringLiteral("Alert"), QStringLiteral("When a new one appears")}};
}

// Picks a spot by the island's side of the screen, then pulls it inside the visible area. The
// result's y is the card's bottom edge, hence the height subtracted whenever the card is placed
// from its top. The value of panels is the room kept free for what opens at the island; zero means
// none.
QRectF TourPlacement::frame(QSizeF size, const std::optional<QRectF> &notch, const QRectF &screen,
                            const QRectF &visible, double panels)
{
    const double w = size.width();
    const double h = size.height();
    const double visibleMaxX = visible.x() + visible.width();
    const double visibleMaxY = visible.y() + visible.height();
    double x = 0;
    double y = 0;
    if (!notch) {
        // Without an island the card is centred, 80 below the top. In a visible area of 1440 by
        // 900 at the origin, a 320 by 180 card lands at x 560, y 640.
        x = visible.center().x() - w / 2;
        y = visibleMaxY - 80 - h;
    } else {
        const QRectF &n = *notch;
        const double nMaxX = n.x() + n.width();
        const double nMaxY = n.y() + n.height();
        // Tries the right of the island, then the left. With the island from 620 to 820, panels
        // 400 and a card 320 wide, x is 820 + 200 + 24 = 1044, ending at 1364 of 1440. A card 400
        // wide would end at 1444, so it goes left, to -4, and the final limits bring it to 16.
        const auto beside = [&] {
            double at = nMaxX + panels / 2 + gap;
            if (at + w > visibleMaxX)
                at = n.x() - panels / 2 - gap - w;
            return at;
        };
        switch (OnboardingPlacement::side(n, screen)) {
        case OnboardingPlacement::Side::top:
            x = beside();
            y = visibleMaxY - inset - h;
            break;
        case OnboardingPlacement::Side::bottom:
            x = beside();
            y = visible.y() + inset;
            break;
        case OnboardingPlacement::Side::left:
        case OnboardingPlacement::Side::right: {
            const bool left = OnboardingPlacement::side(n, screen) == OnboardingPlacement::Side::left;
            // Open panels take their full width inward from the edge, so the card goes past them,
            // centred on the island's height. An island from 0 to 40 on the left with panels of
            // 300 puts x at 364.
            if (panels > 0) {
                x = left ? nMaxX + panels + gap : n.x() - panels - gap - w;
                y = n.center().y() - h / 2;
            } else {
                // With no panels the card sits at the same screen edge, under the island. If it
                // would drop below the inset there, it goes above: an island at y 150 and a card
                // 180 high give -54, so y becomes the island's top plus 24.
                x = left ? visible.x() + inset : visibleMaxX - inset - w;
                y = n.y() - gap - h;
                if (y < visible.y() + inset)
                    y = nMaxY + gap;
            }
            break;
        }
        }
    }
    const QRectF inner = visible.adjusted(inset, inset, -inset, -inset);
    // The upper limit is applied last, so a card larger than the inner area keeps its right and
    // top edges inside and overflows left and down. std::clamp wouldn't do, since its behaviour is
    // undefined when the limits cross.
    x = std::min(std::max(x, inner.x()), inner.x() + inner.width() - w);
    y = std::min(std::max(y, inner.y()), inner.y() + inner.height() - h);
    return {x, y, w, h};
}
