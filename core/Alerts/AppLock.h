#pragma once
// The single-instance lock: an exclusive advisory lock on app.lock in the
// state folder. The application holds it for its whole life; the command
// line probes it to learn whether an application serves the state folder.

#include <QtCore/QString>
#include <memory>
#include <variant>

class AppLock {
public:
    explicit AppLock(int descriptor) : descriptor(descriptor) {}
    ~AppLock();
    AppLock(const AppLock &) = delete;
    AppLock &operator=(const AppLock &) = delete;

    struct Held { std::shared_ptr<AppLock> lock; };
    struct Unavailable { QString message; };
    struct Busy {};
    using Acquisition = std::variant<Held, Unavailable, Busy>;

    // Tries at once, then about every `interval` seconds until `waiting`
    // seconds have passed. Never throws.
    static Acquisition acquire(const QString &lockFile, double waiting, double interval);
    static std::shared_ptr<AppLock> lockOf(const Acquisition &acquisition);

    // Unlocks; the descriptor stays open until the object is destroyed.
    void release();

    const int descriptor;
};
