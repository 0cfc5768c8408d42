#pragma once
// The developer preview switches, read once from the process environment at
// start-up, and the start-up's decisions that follow from them.

#include <QtCore/QHash>
#include <QtCore/QString>

#include <optional>

struct PreviewSwitches {
    QHash<QString, QString> environment;

    bool has(const char *name) const { return environment.contains(QString::fromLatin1(name)); }
    std::optional<QString> value(const char *name) const;

    // The onboarding step QUENLARK_PREVIEW_ONBOARDING names (its number,
    // "1" to "4"), if any.
    std::optional<QString> onboardingStep() const;
    // Whether the start-up takes the single-instance lock: never for a
    // welcome-flow preview, and for a settings preview only with a home of
    // its own.
    bool takesLock() const;
    // The agent kind to ask first 3 s after launch (only with QUENLARK_HOME).
    std::optional<QString> notchAgent() const;
    bool pinsNotchOpen() const;
    // The update controller's flags in a settings preview.
    struct UpdateFlags {
        bool checking = false;
        bool showing = false;
        bool operator==(const UpdateFlags &) const = default;
    };
    UpdateFlags previewUpdates(bool isProduction) const;
    // Whether the welcome window opens by itself (never in a settings preview).
    bool showsOnboarding(bool completed) const;
};
