#pragma once
// Helpers for the agents' tests: files in temporary folders with chosen
// modification dates, and a home in which the fake agent program stands
// under each agent's command name.

#include "Agents/AgentConversation.h"

#include <QtCore/QDateTime>
#include <QtCore/QTemporaryDir>
#include <ostream>

namespace AgentTest {

// Writes (or appends) bytes, making the folders first; returns the path.
QString write(const QString &path, const QByteArray &bytes, bool append = false);
void setModified(const QString &path, const QDateTime &when);
QDateTime at(const char *isoText);
QStringList strings(std::initializer_list<const char *> texts);

// A temporary HOME with a bin folder on a PATH of its own.
struct FakeHome {
    QTemporaryDir dir;
    QString home() const { return dir.path() + QStringLiteral("/home"); }
    QString bin() const { return dir.path() + QStringLiteral("/bin"); }
    QString trace() const { return dir.path() + QStringLiteral("/trace"); }
    QString work() const { return dir.path() + QStringLiteral("/work"); }
    FakeHome();
    // Copies the fake agent program into bin under the command name.
    QString install(const QString &command) const;
    // HOME, PATH and the trace file, plus the extra entries.
    QStringList environment(const QStringList &extra = {}) const;
    QByteArray readTrace() const;
};

// Reads a pseudo-terminal until `needle` appears (or the child closes it);
// everything read so far.
QByteArray readUntil(int terminal, const QByteArray &needle, int timeoutMs = 20000);
// Waits for a child to end; its exit status, or -1.
int waitFor(qint32 pid, int timeoutMs = 20000);

} // namespace AgentTest

std::ostream &operator<<(std::ostream &out, const AgentConversation::Entry &entry);
std::ostream &operator<<(std::ostream &out, const AgentActivity &activity);
