#pragma once
// Helpers shared by every test executable.

#include <QtCore/QByteArray>
#include <QtCore/QStringList>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace TestSupport {

// The value of an environment variable that scripts/test exports for a
// server it started, or nothing.
QString serverSetting(const char *name);

// True when scripts/test asked that every server-backed test runs.
bool serversRequired();

// A fixture file's path under tests/fixtures.
QString fixturePath(const QString &relative);
QByteArray readFixture(const QString &relative);

// Runs the event loop until `done` answers true (true) or `ms` have passed
// (false). Tests wait on what they can see, never on a timer.
bool spinUntil(const std::function<bool()> &done, int ms = 10000);

// The most memory this process has held resident so far (VmHWM), in bytes;
// 0 where the system does not say.
qint64 peakResidentBytes();

// Runs a tool (xdotool, xprop, ...) to its end, at most 10 s; its standard
// output.
QString runTool(const QString &program, const QStringList &arguments);

// Stores in the application's preferences under `configHome` (its
// XDG_CONFIG_HOME) that the welcome flow was completed, for tests of a
// started application that are about something else.
void skipWelcome(const QString &configHome);

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    QByteArray m_name;
    QByteArray m_old;
    bool m_had;
};

} // namespace TestSupport

// Skips the test (or fails it under scripts/test) when the server setting
// `var` is missing; otherwise stores its value in `out`.
#define QUENLARK_REQUIRE_SERVER(var, out)                                                          \
    do {                                                                                           \
        out = TestSupport::serverSetting(var);                                                     \
        if (out.isEmpty()) {                                                                       \
            if (TestSupport::serversRequired())                                                    \
                FAIL() << var << " is not set although scripts/test promised its server";          \
            GTEST_SKIP() << var << " is not set: run scripts/test, which starts the test servers"; \
        }                                                                                          \
    } while (0)
