/*
 * Holds the rules of the first-run tour: the order of its steps, moving between them, what is
 * still missing, whether it shows at launch, and where its window goes. OnboardingFlow keeps the
 * current step plus an optional step to return to after a look back. Once it is finished, its
 * moves do nothing. Completion is stored separately in QSettings through Onboarding.
 */
#include "Tour/Onboarding.h"

#include <QtCore/QSettings>

#include <algorithm>

QList<OnboardingStep> OnboardingSteps::allCases()
{
    return {OnboardingStep::hello, OnboardingStep::island, OnboardingStep::firstTool, OnboardingStep::ready};
}

// The range check also ends the tour at both sides: next and previous add or subtract one and get
// nothing when the result leaves 1 to 4.
std::optional<OnboardingStep> OnboardingSteps::fromRaw(int raw)
{
    if (raw < 1 || raw > 4)
        return std::nullopt;
    return static_cast<OnboardingStep>(raw);
}

std::optional<OnboardingStep> OnboardingSteps::next(OnboardingStep step)
{
    return fromRaw(static_cast<int>(step) + 1);
}

std::optional<OnboardingStep> OnboardingSteps::previous(OnboardingStep step)
{
    return fromRaw(static_cast<int>(step) - 1);
}

bool OnboardingSteps::canSkip(OnboardingStep step)
{
    return step == OnboardingStep::firstTool;
}

// Reads a step number from text, with blanks around it and one sign allowed: " +2 " gives step 2,
// while "-1", "5" and "2x" give nothing.
std::optional<OnboardingStep> OnboardingSteps::fromPreview(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    qsizetype start = 0;
    qsizetype end = value->size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(value->at(start)))
        ++start;
    while (end > start && blank(value->at(end - 1)))
        --end;
    QStringView text = QStringView(*value).mid(start, end - start);
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    // Nine digits at most reach 999999999, which fits an int, so the sum below cannot overflow.
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    int number = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        number = number * 10 + (c.unicode() - u'0');
    }
    return fromRaw(negative ? -number : number);
}

// A pending return wins over the normal order: after going from step 4 back to 2 by revisit, next
// jumps to 4, not 3. Going past the last step is what sets both isFinished and isStarted.
void OnboardingFlow::next()
{
    if (isFinished)
        return;
    if (returnTo) {
        // The exchange clears returnTo as it is read, so the jump happens once.
        step = *std::exchange(returnTo, std::nullopt);
        return;
    }
    if (const auto following = OnboardingSteps::next(step)) {
        step = *following;
        return;
    }
    isFinished = true;
    isStarted = true;
}

void OnboardingFlow::back()
{
    if (isFinished)
        return;
    if (const auto earlier = OnboardingSteps::previous(step)) {
        step = *earlier;
        // Stepping back by hand drops the pending return, so next goes step by step again. On the
        // first step nothing changes, and a pending return stays.
        returnTo.reset();
    }
}

// Only a step before the current one is accepted. A second revisit replaces the return point with
// the step it was called from.
void OnboardingFlow::revisit(OnboardingStep earlier)
{
    if (isFinished || static_cast<int>(earlier) >= static_cast<int>(step))
        return;
    returnTo = step;
    step = earlier;
}

void OnboardingFlow::open(OnboardingStep at)
{
    if (isFinished)
        return;
    step = at;
    returnTo.reset();
}

void OnboardingFlow::skip()
{
    if (isFinished || !OnboardingSteps::canSkip(step))
        return;
    // Skipping during a revisit returns to where the user came from; otherwise it goes straight to
    // the last step.
    step = returnTo ? *returnTo : OnboardingStep::ready;
    returnTo.reset();
}

// Leaves isStarted alone, unlike finishing through next, so closing early does not by itself let
// loginItemChange report a change.
void OnboardingFlow::close()
{
    isFinished = true;
}

// Gives a value only when the login item has to be switched; nothing means leave it as it is.
std::optional<bool> OnboardingFlow::loginItemChange(bool switchOn, bool current) const
{
    if (isStarted && switchOn != current)
        return switchOn;
    return std::nullopt;
}

OnboardingReadiness::OnboardingReadiness(bool hasConnector)
{
    if (!hasConnector)
        missing.append(Missing::tool);
}

QString OnboardingReadiness::message() const
{
    return isReady() ? QStringLiteral("Here's where Quenlark lives.") : QStringLiteral("One thing left, then you're set.");
}

OnboardingStep OnboardingReadiness::step(Missing)
{
    return OnboardingStep::firstTool;
}

QString Onboarding::completedKey()
{
    return QStringLiteral("onboarding.completed");
}

bool Onboarding::showsOnLaunch(bool completed, const QHash<QString, QString> &environment)
{
    // The variable's presence is what counts, so even an empty value keeps the tour from showing.
    return !completed && !environment.contains(QStringLiteral("QUENLARK_SETTINGS_PREVIEW"));
}

bool Onboarding::isCompleted(const QSettings &defaults)
{
    // A key never written reads as false, so a fresh install counts as not completed.
    return defaults.value(completedKey()).toBool();
}

void Onboarding::markCompleted(QSettings &defaults)
{
    defaults.setValue(completedKey(), true);
    // Writes the flag out now instead of waiting for the event loop, so a quit soon after does not
    // lose it.
    defaults.sync();
}

// The first argument has no effect: the switch starts at the present state, so leaving it
// untouched changes nothing.
bool Onboarding::initialLoginSwitch(bool, bool currentlyOn)
{
    return currentlyOn;
}

std::optional<QString> Onboarding::loginNote(bool needsApproval)
{
    if (needsApproval)
        return QStringLiteral("Waiting for your approval in Login Items.");
    return std::nullopt;
}

// Picks the screen edge nearest to the rectangle, with y growing upward. On a 1440 by 900 screen
// at the origin, a rectangle at (620, 868) sized 200 by 32 has distances top 0, bottom 868, left
// and right 620, so top wins.
OnboardingPlacement::Side OnboardingPlacement::side(const QRectF &rect, const QRectF &screen)
{
    const double top = (screen.y() + screen.height()) - (rect.y() + rect.height());
    const double bottom = rect.y() - screen.y();
    const double left = rect.x() - screen.x();
    const double right = (screen.x() + screen.width()) - (rect.x() + rect.width());
    Side chosen = Side::top;
    double best = top;
    const std::pair<Side, double> others[] = {{Side::bottom, bottom}, {Side::left, left}, {Side::right, right}};
    // The strict comparison settles ties by order: top, then bottom, left, right.
    for (const auto &[candidate, distance] : others)
        if (distance < best) {
            best = distance;
            chosen = candidate;
        }
    return chosen;
}

// Places the window beside the notch, on the side facing into the screen and centred along it, or
// under the top of the visible area when there is no notch.
QRectF OnboardingPlacement::frame(QSizeF size, const std::optional<QRectF> &notch, const QRectF &screen,
                                  const QRectF &visible)
{
    const double w = size.width();
    const double h = size.height();
    const double visibleMaxY = visible.y() + visible.height();
    double x = 0;
    double y = 0;
    if (!notch) {
        x = visible.center().x() - w / 2;
        y = visibleMaxY - gap - h;
    } else {
        const QRectF &n = *notch;
        switch (side(n, screen)) {
        case Side::top:
            x = n.center().x() - w / 2;
            // The lower of the two edges is used, so the window clears both the notch and whatever
            // is reserved at the top of the screen.
            y = std::min(n.y(), visibleMaxY) - gap - h;
            break;
        case Side::bottom:
            x = n.center().x() - w / 2;
            y = n.y() + n.height() + gap;
            break;
        case Side::left:
            x = n.x() + n.width() + gap;
            y = n.center().y() - h / 2;
            break;
        case Side::right:
            x = n.x() - gap - w;
            y = n.center().y() - h / 2;
            break;
        }
    }
    const QRectF inner = visible.adjusted(margin, margin, -margin, -margin);
    // The upper bound is applied last, so a window too large for the area keeps its right and top
    // edges inside and runs over at the left and bottom. With inner from 10 to 410 and a width of
    // 500, x is -90.
    x = std::min(std::max(x, inner.x()), inner.x() + inner.width() - w);
    y = std::min(std::max(y, inner.y()), inner.y() + inner.height() - h);
    return {x, y, w, h};
}

QString OnboardingPlacement::rawValue(Side side)
{
    switch (side) {
    case Side::top: return QStringLiteral("top");
    case Side::bottom: return QStringLiteral("bottom");
    case Side::left: return QStringLiteral("left");
    case Side::right: return QStringLiteral("right");
    }
    return QStringLiteral("top");
}
