#pragma once
// Helpers shared by every test executable.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace TestSupport {

// The value of an environment variable that scripts/test exports for a
// server it started, or nothing.
QString serverSetting(const char *name);

// True when scripts/test asked that every server-backed test runs.
bool serversRequired();

// A fixture file's path under tests/fixtures.
QString fixturePath(const QString &relative);
QByteArray readFixture(const QString &relative);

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
