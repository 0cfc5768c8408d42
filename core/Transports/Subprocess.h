#pragma once
// Runs one outside program to its end, or until a time-out or a stop test,
// and hands back what it wrote. The only way the core starts a short-lived
// program (the login shell, the agents' version checks, shell-command
// monitors). Blocks the calling thread: call it off the main thread.
//
// The child runs in a session and process group of its own, with standard
// input on the null device, exactly the given environment, an empty signal
// mask and default handling of the usual signals, and no descriptor of this
// process other than its two pipes. When the program ends (or is stopped),
// whatever it left running in its process group is ended too.

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

namespace Subprocess {

// The most bytes kept of each stream. Standard output is capped too: a
// monitor running a program that never stops writing must not grow without
// bound until its time-out.
constexpr qsizetype outputLimit = 16 * 1024 * 1024;
constexpr qsizetype errorLimit = 4 * 1024 * 1024;

struct Captured {
    // Standard output; with errors not separated, standard error too,
    // interleaved as the program wrote them. At most outputLimit bytes.
    QByteArray output;
    // Standard error when separated (at most errorLimit bytes); else empty.
    QByteArray errors;
    // The exit code, or the number of the signal that ended the program;
    // absent when it was stopped here (time-out, stop test, output cut).
    std::optional<qint32> status;
    // The output reached outputLimit: the rest was not read and the program
    // was stopped.
    bool outputCut = false;
    // Standard error passed errorLimit; the rest was read and dropped.
    bool errorsCut = false;
    // The check it ran for was cancelled (its monitor edited or removed, the
    // application quitting): the program was stopped at once.
    bool cancelled = false;

    // `output` as UTF-8, each ill-formed sequence replaced by U+FFFD.
    QString text() const;

    bool operator==(const Captured &) const = default;
};

// Given all output collected so far after each chunk; the first true ends
// the wait (a program still running is then stopped). Must be quick.
using StopTest = std::function<bool(const QByteArray &output)>;

// Runs `program` (a full path) with `arguments` (not counting its own name).
// Absent when the program cannot be started (missing, not executable, an
// unusable directory). `timeout` is in seconds; 0 or less stops a program
// that has not already ended. After the program ends by itself, the pipes
// are awaited for at most one more second (a descendant may hold them open).
// Run inside a check's scope (CheckDeadline.h), a cancelled check stops the
// program within a tenth of a second; the program keeps its own time-out.
std::optional<Captured> capture(const QString &program, const QStringList &arguments,
                                const QMap<QString, QString> &environment,
                                const std::optional<QString> &directory, double timeout, bool separatingErrors,
                                const StopTest &until = {});

// Ends the process group of every program running now. For an interrupt
// that is about to end this process: a program is never left behind.
void endAll();

} // namespace Subprocess
