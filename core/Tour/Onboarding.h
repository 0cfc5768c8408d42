#pragma once
// The welcome flow without any view: its four steps in order, the moves
// between them (forward, back, a detour to fix what is missing and back, a
// skip, closing early), the stored completion, the readiness summary of the
// last step, the open-at-login switch's starting position and what the flow
// changes at its end, and where the welcome window goes beside the island.
// Rectangles here are in y-up screen coordinates (origin at the bottom left):
// x() is minX, y() is minY.

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <optional>

class QSettings;

enum class OnboardingStep { hello = 1, island = 2, firstTool = 3, ready = 4 };

namespace OnboardingSteps {
QList<OnboardingStep> allCases();
std::optional<OnboardingStep> next(OnboardingStep step);
std::optional<OnboardingStep> previous(OnboardingStep step);
bool canSkip(OnboardingStep step);
std::optional<OnboardingStep> fromRaw(int raw);
// The developer preview's QUENLARK_PREVIEW_ONBOARDING: spaces and tabs
// trimmed, an optional sign, digits only, 1 to 4.
std::optional<OnboardingStep> fromPreview(const std::optional<QString> &value);
} // namespace OnboardingSteps

struct OnboardingFlow {
    OnboardingStep step = OnboardingStep::hello;
    bool isFinished = false;
    // Ended through the last step's "Start" (not by closing the window).
    bool isStarted = false;
    std::optional<OnboardingStep> returnTo;

    OnboardingFlow() = default;
    explicit OnboardingFlow(OnboardingStep at) : step(at) {}
    bool operator==(const OnboardingFlow &) const = default;

    void next();
    void back();
    void revisit(OnboardingStep earlier);
    void open(OnboardingStep step);
    void skip();
    void close();
    // What to set the login item to when the flow ends; none leaves it be.
    std::optional<bool> loginItemChange(bool switchOn, bool current) const;
};

struct OnboardingReadiness {
    enum class Missing { tool };
    QList<Missing> missing;

    explicit OnboardingReadiness(bool hasConnector);
    bool operator==(const OnboardingReadiness &) const = default;
    bool isReady() const { return missing.isEmpty(); }
    QString message() const;
    static OnboardingStep step(Missing missing);
};

namespace Onboarding {
QString completedKey();
bool showsOnLaunch(bool completed, const QHash<QString, QString> &environment);
bool isCompleted(const QSettings &defaults);
void markCompleted(QSettings &defaults);
// The open-at-login switch starts at the real state, also on a first run:
// starting at login is the user's choice, never made for them.
bool initialLoginSwitch(bool completed, bool currentlyOn);
// "Waiting for your approval in Login Items." while approval is pending.
std::optional<QString> loginNote(bool needsApproval);
} // namespace Onboarding

namespace OnboardingPlacement {
enum class Side { top, bottom, left, right };
constexpr double gap = 80;
constexpr double margin = 16;
Side side(const QRectF &rect, const QRectF &screen);
QRectF frame(QSizeF size, const std::optional<QRectF> &notch, const QRectF &screen, const QRectF &visible);
QString rawValue(Side side);
} // namespace OnboardingPlacement
