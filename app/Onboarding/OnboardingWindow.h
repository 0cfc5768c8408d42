#pragma once
// Owns the welcome window: made on demand with a fresh model, placed beside
// the island (or the bar), grown while a connector form is open, closed by
// Escape in three stages (an edited field, then an open form, then the
// window). Whatever closes it, the flow ends cleanly: a flow not finished
// counts as closed early, the login item changes only when the flow ended
// through "Start" and the switch differs from the real state, the
// completion is stored, and the tour follows "Start" unless it was taken
// before.

#include "Shell/LaunchServices.h"
#include "Tour/Onboarding.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <memory>

class OnboardingModel;
class QQmlEngine;
class QQuickWindow;

class OnboardingWindow : public QObject, public OnboardingWindowing {
    Q_OBJECT
public:
    static constexpr int width = 640;
    static constexpr int height = 480;
    static constexpr int formHeight = 640;
    // After "Start", the tour begins this much later.
    static constexpr int tourDelayMs = 600;

    explicit OnboardingWindow(WatchCenter &center, QObject *parent = nullptr);
    ~OnboardingWindow() override;

    void attach(const OnboardingHost &host) override;
    bool hasWindow() const override;
    bool hasModel() const override;
    void showHello() override { show(OnboardingStep::hello); }
    void showConnectors(const std::optional<QString> &adding) override;
    void showPreview(int step, const std::optional<QString> &edge, const std::optional<QString> &form) override;
    // Opens the window at `step`, or brings the open one forward.
    void show(OnboardingStep step);

    QQuickWindow *window() const;
    OnboardingModel *model() const;
    // Whether the system asks for less motion (the application's answer).
    std::function<bool()> reduceMotion;
    // Runs the model's delays (tests run them by hand); empty: timers.
    std::function<void(int ms, std::function<void()>)> later;
    // The flow the last window ended with.
    std::optional<OnboardingFlow> lastFlow() const { return m_lastFlow; }

private:
    void place();
    void aim();
    void fit(bool formOpen);
    void closed();
    std::optional<NotchEdge> storedEdge() const;

    QPointer<WatchCenter> m_center;
    OnboardingHost m_host;
    std::unique_ptr<QQmlEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    QPointer<OnboardingModel> m_model;
    std::optional<OnboardingFlow> m_lastFlow;
    // The developer preview: its edge and form; closing its window quits.
    bool m_preview = false;
    NotchEdge m_previewEdge = NotchEdge::top;
    std::optional<QString> m_previewForm;
};
