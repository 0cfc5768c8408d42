// The welcome flow's moves as tables: every step forward, back, skip, the
// detour from the last step and back, closing early, and what each end does
// to the login item; the preview step's parsing; the launch rule; the
// opt-in login switch; the window's placement beside the island.
#include "Tour/Onboarding.h"

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using OS = OnboardingStep;

// Sets returnTo directly rather than through revisit(), so a table row can start in the middle of
// a detour without relying on another move.
OnboardingFlow flowAt(OS step, std::optional<OS> returnTo = std::nullopt)
{
    OnboardingFlow flow(step);
    flow.returnTo = returnTo;
    return flow;
}

// One row of the move table: applying move to a copy of before must give after, and name
// identifies the row in a failure.
struct FlowMove {
    const char *name;
    OnboardingFlow before;
    std::function<void(OnboardingFlow &)> move;
    OnboardingFlow after;
};

// The state after the flow has ended. started tells an end reached through the last step from one
// reached by closing early.
OnboardingFlow finished(OS step, bool started)
{
    OnboardingFlow flow(step);
    flow.isFinished = true;
    flow.isStarted = started;
    return flow;
}

} // namespace

TEST(OnboardingFlow, StepsInOrder)
{
    EXPECT_EQ(OnboardingSteps::allCases(), (QList<OS>{OS::hello, OS::island, OS::firstTool, OS::ready}));
    // There is no step before the first or after the last, so both calls give an empty optional.
    EXPECT_FALSE(OnboardingSteps::previous(OS::hello));
    EXPECT_FALSE(OnboardingSteps::next(OS::ready));
    EXPECT_EQ(OnboardingSteps::next(OS::island), OS::firstTool);
    for (OS step : OnboardingSteps::allCases())
        EXPECT_EQ(OnboardingSteps::canSkip(step), step == OS::firstTool);
}

// Rows whose before and after are equal pin down moves that must do nothing: back on the first
// step, skip on a step that cannot be skipped, revisit to the same or a later step, and any of the
// tried moves on a finished flow. A detour starts when revisit goes to an earlier step: from ready
// to firstTool it stores ready in returnTo, and next or skip goes back there with returnTo
// cleared.
TEST(OnboardingFlow, EveryMoveAsATable)
{
    const auto next = [](OnboardingFlow &f) { f.next(); };
    const auto back = [](OnboardingFlow &f) { f.back(); };
    const auto skip = [](OnboardingFlow &f) { f.skip(); };
    const auto close = [](OnboardingFlow &f) { f.close(); };
    const FlowMove moves[] = {
        {"next hello", flowAt(OS::hello), next, flowAt(OS::island)},
        {"next island", flowAt(OS::island), next, flowAt(OS::firstTool)},
        {"next firstTool", flowAt(OS::firstTool), next, flowAt(OS::ready)},
        {"next ready starts", flowAt(OS::ready), next, finished(OS::ready, true)},
        {"next after the end", finished(OS::ready, true), next, finished(OS::ready, true)},
        {"next in a detour returns", flowAt(OS::firstTool, OS::ready), next, flowAt(OS::ready)},
        {"back hello", flowAt(OS::hello), back, flowAt(OS::hello)},
        {"back island", flowAt(OS::island), back, flowAt(OS::hello)},
        {"back ready", flowAt(OS::ready), back, flowAt(OS::firstTool)},
        {"back forgets the detour", flowAt(OS::island, OS::ready), back, flowAt(OS::hello)},
        {"skip hello", flowAt(OS::hello), skip, flowAt(OS::hello)},
        {"skip island", flowAt(OS::island), skip, flowAt(OS::island)},
        {"skip ready", flowAt(OS::ready), skip, flowAt(OS::ready)},
        {"skip firstTool", flowAt(OS::firstTool), skip, flowAt(OS::ready)},
        {"skip in a detour returns", flowAt(OS::firstTool, OS::ready), skip, flowAt(OS::ready)},
        {"revisit earlier", flowAt(OS::ready), [](OnboardingFlow &f) { f.revisit(OS::firstTool); },
         flowAt(OS::firstTool, OS::ready)},
        {"revisit later", flowAt(OS::firstTool), [](OnboardingFlow &f) { f.revisit(OS::ready); }, flowAt(OS::firstTool)},
        {"revisit same", flowAt(OS::island), [](OnboardingFlow &f) { f.revisit(OS::island); }, flowAt(OS::island)},
        {"open clears the detour", flowAt(OS::firstTool, OS::ready), [](OnboardingFlow &f) { f.open(OS::hello); },
         flowAt(OS::hello)},
        {"close early", flowAt(OS::island), close, finished(OS::island, false)},
        {"close after start", finished(OS::ready, true), close, finished(OS::ready, true)},
        {"back after close", finished(OS::island, false), back, finished(OS::island, false)},
        {"open after close", finished(OS::island, false), [](OnboardingFlow &f) { f.open(OS::ready); },
         finished(OS::island, false)},
    };
    for (const FlowMove &row : moves) {
        // The table is const and a move changes the flow it is given, so each row works on its own
        // copy.
        OnboardingFlow flow = row.before;
        row.move(flow);
        EXPECT_EQ(flow, row.after) << row.name;
    }
}

// Closing on the first step must leave the login item alone for all four combinations of wanted
// and current state. After a start, wanting it on while it is off gives true, and wanting it off
// while it is on gives false.
TEST(OnboardingFlow, TheLoginItemChangesOnlyAfterStart)
{
    OnboardingFlow closed(OS::hello);
    closed.close();
    for (bool on : {false, true})
        for (bool current : {false, true})
            EXPECT_FALSE(closed.loginItemChange(on, current));
    const OnboardingFlow started = finished(OS::ready, true);
    EXPECT_EQ(started.loginItemChange(true, false), true);
    EXPECT_EQ(started.loginItemChange(false, true), false);
    EXPECT_FALSE(started.loginItemChange(true, true));
    EXPECT_FALSE(started.loginItemChange(false, false));
}

// Steps are numbered from 1, so "2" is island and "4" is ready, while 0 and 5 fall outside. Spaces
// and tabs around the number and a plus sign are accepted; a trailing newline, a decimal point and
// words are not. A missing value and an empty one both give no step.
TEST(OnboardingFlow, PreviewStep)
{
    const std::pair<std::optional<QString>, std::optional<OS>> rows[] = {
        {std::nullopt, std::nullopt},       {QString(), std::nullopt},         {QStringLiteral(" 2 "), OS::island},
        {QStringLiteral("+3"), OS::firstTool}, {QStringLiteral("\t4"), OS::ready}, {QStringLiteral("0"), std::nullopt},
        {QStringLiteral("5"), std::nullopt}, {QStringLiteral("-1"), std::nullopt}, {QStringLiteral("two"), std::nullopt},
        {QStringLiteral("2.0"), std::nullopt}, {QStringLiteral("2\n"), std::nullopt},
    };
    for (const auto &[value, step] : rows)
        EXPECT_EQ(OnboardingSteps::fromPreview(value), step) << qPrintable(value.value_or(QStringLiteral("<none>")));
}

TEST(OnboardingFlow, LaunchRuleAndStoredCompletion)
{
    EXPECT_TRUE(Onboarding::showsOnLaunch(false, {}));
    // The variable counts by being present: even with an empty value it keeps the welcome window
    // from showing.
    EXPECT_FALSE(Onboarding::showsOnLaunch(false, {{QStringLiteral("QUENLARK_SETTINGS_PREVIEW"), QString()}}));
    EXPECT_FALSE(Onboarding::showsOnLaunch(true, {}));

    QTemporaryDir dir;
    QSettings defaults(dir.filePath(QStringLiteral("prefs.conf")), QSettings::IniFormat);
    EXPECT_FALSE(Onboarding::isCompleted(defaults));
    Onboarding::markCompleted(defaults);
    // Reads through a second QSettings object under the literal key, so renaming the key would
    // fail here. TestSupport::skipWelcome() writes the same key.
    EXPECT_TRUE(QSettings(dir.filePath(QStringLiteral("prefs.conf")), QSettings::IniFormat)
                    .value(QStringLiteral("onboarding.completed"))
                    .toBool());
}

// Opening at login is the user's choice: the switch shows the real state on
// a first run too, never "on" by itself.
TEST(OnboardingFlow, TheLoginSwitchStartsAtTheRealState)
{
    // The result must follow the second argument alone; whether the flow was completed before
    // makes no difference.
    for (bool completed : {false, true}) {
        EXPECT_FALSE(Onboarding::initialLoginSwitch(completed, false));
        EXPECT_TRUE(Onboarding::initialLoginSwitch(completed, true));
    }
    EXPECT_EQ(Onboarding::loginNote(true), QStringLiteral("Waiting for your approval in Login Items."));
    EXPECT_FALSE(Onboarding::loginNote(false));
}

// The missing item maps to the step that supplies it, firstTool, the same step the flow can
// revisit from ready.
TEST(OnboardingFlow, Readiness)
{
    const OnboardingReadiness none(false);
    EXPECT_FALSE(none.isReady());
    EXPECT_EQ(none.message(), QStringLiteral("One thing left, then you're set."));
    EXPECT_EQ(OnboardingReadiness::step(none.missing.at(0)), OS::firstTool);
    const OnboardingReadiness one(true);
    EXPECT_TRUE(one.isReady());
    EXPECT_EQ(one.message(), QStringLiteral("Here's where Quenlark lives."));
}

TEST(OnboardingPlacement, SideAndFrame)
{
    using Side = OnboardingPlacement::Side;
    // Here y grows upwards: the screen's top is at 982, and the usable area ends 38 below it, at
    // 944. QRectF's topLeft() is therefore the window's lower left corner on the screen.
    const QRectF screen(0, 0, 1512, 982);
    const QRectF visible(0, 0, 1512, 944);
    // Equally far from the top and the left edge: top wins.
    EXPECT_EQ(OnboardingPlacement::side(QRectF(10, 982 - 10 - 20, 40, 20), screen), Side::top);
    EXPECT_EQ(OnboardingPlacement::side(QRectF(1512 - 32, 400, 32, 150), screen), Side::right);

    const QSizeF size(640, 480);
    // Without an island the window is centred across, (1512 - 640) / 2 = 436, with its top 80
    // below the usable top: 944 - 80 - 480 = 384.
    EXPECT_EQ(OnboardingPlacement::frame(size, std::nullopt, screen, visible).topLeft(), QPointF(436, 384));
    const QRectF left(0, 400, 32, 150);
    EXPECT_EQ(OnboardingPlacement::side(left, screen), Side::left);
    // Beside a left-edge island the window starts 80 past its right side, 32 + 80 = 112, and is
    // centred on its middle: 400 + 75 - 240 = 235.
    EXPECT_EQ(OnboardingPlacement::frame(size, left, screen, visible).topLeft(), QPointF(112, 235));
    // A top-edge widget above the usable area: 80 below the usable top.
    const QRectF top(700, 960, 112, 22);
    EXPECT_EQ(OnboardingPlacement::frame(size, top, screen, visible).y(), 944 - 80 - 480);
    // Larger than the usable area: aligned with its right and top edges.
    const QRectF huge = OnboardingPlacement::frame(QSizeF(2000, 1200), std::nullopt, screen, visible);
    // A margin of 16 is kept at the right and top, giving (-504, -272), so the excess runs off the
    // left and bottom edges.
    EXPECT_EQ(huge.topLeft(), QPointF(1512 - 16 - 2000, 944 - 16 - 1200));
}
