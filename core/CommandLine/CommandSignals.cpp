/*
 * Takes three signals out of normal delivery and hands them to a replaceable function on one
 * watcher thread. block must run before other threads start, because a signal left unblocked in
 * some thread could act there instead of reaching the descriptor. One mutex guards the handler and
 * stays held while it runs, so setHandler and whileHeld wait for it.
 */
#include "CommandLine/CommandSignals.h"

#include "CommandLine/Terminal.h"
#include "Transports/Subprocess.h"

#include <QtCore/QString>

#include <csignal>
#include <mutex>
#include <thread>

#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// Recursive, so that work run by whileHeld can call setHandler on the same thread without
// deadlocking.
std::recursive_mutex &handlerMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

CommandSignals::Handler &currentHandler()
{
    static CommandSignals::Handler handler;
    return handler;
}

sigset_t watchedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

namespace CommandSignals {

void block()
{
    const sigset_t set = watchedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

void startWatching()
{
    const sigset_t set = watchedSignals();
    const int descriptor = signalfd(-1, &set, SFD_CLOEXEC);
    if (descriptor < 0)
        return;
    std::thread([descriptor] {
        for (;;) {
            signalfd_siginfo info{};
            const ssize_t got = ::read(descriptor, &info, sizeof info);
            if (got != ssize_t(sizeof info))
                continue;
            std::lock_guard lock(handlerMutex());
            if (currentHandler())
                currentHandler()(int(info.ssi_signo));
        }
    }).detach();
}

void setHandler(Handler handler)
{
    std::lock_guard lock(handlerMutex());
    currentHandler() = std::move(handler);
}

void whileHeld(const std::function<void()> &work)
{
    std::lock_guard lock(handlerMutex());
    work();
}

void exitNow(CLICommand::Exit exit)
{
    // A monitor's program (and what it started) must not outlive the check.
    Subprocess::endAll();
    ::_exit(CLICommand::rawValue(exit));
}

// The cleanup must come before exitNow, which ends the process through _exit and so runs no
// destructors.
Handler interrupting(bool json, std::function<void()> cleanup)
{
    return [json, cleanup = std::move(cleanup)](int) {
        if (cleanup)
            cleanup();
        exitNow(Terminal::fail(QStringLiteral("Interrupted."), json));
    };
}

} // namespace CommandSignals
