// The quenlark executable. With a command option it is the command-line tool:
// one command, then the process ends with 0, 1, 2 or 64. With none it starts
// the desktop application, which lives in quenlark-app.so beside the
// executable and is loaded only then: the command line never loads QtGui,
// QtQuick or QtWidgets, and starts as fast as a plain QtCore program.

#include "CommandLine/CommandLineRun.h"
#include "CommandLine/CommandSignals.h"
#include "CommandLine/Terminal.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

#ifdef QUENLARK_HAS_APP
// The folder of the running executable, from /proc/self/exe.
std::string executableFolder()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    path[length] = '\0';
    char *slash = std::strrchr(path, '/');
    if (!slash)
        return ".";
    *slash = '\0';
    return path;
}

int runApplication(int argc, char **argv)
{
    const std::string module = executableFolder() + "/quenlark-app.so";
    void *handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = ::dlerror();
        Terminal::errRaw(QStringLiteral("The desktop application could not be loaded: ")
                         + QString::fromLocal8Bit(why ? why : "unknown error") + u'\n');
        return 1;
    }
    using Entry = int (*)(int, char **);
    auto entry = reinterpret_cast<Entry>(::dlsym(handle, "quenlark_run_application"));
    if (!entry) {
        Terminal::errRaw(QStringLiteral("The desktop application module %1 has no entry point.\n")
                             .arg(QString::fromStdString(module)));
        return 1;
    }
    return entry(argc, argv);
}
#endif

} // namespace

int main(int argc, char *argv[])
{
    // Before anything is opened: a closed 0, 1 or 2 would otherwise be taken
    // by a file (app.lock) that then receives the output.
    Terminal::reserveStandardDescriptors();

#ifdef QUENLARK_HAS_APP
    // Decided before any application object exists: a command-line run
    // creates none of the application's, and the application takes its own
    // signals (it quits cleanly on SIGTERM).
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (CommandLine::startsApplication(arguments))
        return runApplication(argc, argv);
#endif

    // Before any thread exists, so every thread inherits the blocked signals
    // and only the command line's watcher ever takes them.
    CommandSignals::block();
    CommandSignals::startWatching();

    QCoreApplication application(argc, argv);
    const int status = CommandLine::main(QCoreApplication::arguments().mid(1));
    // Every write went straight to its descriptor; pools and watcher threads
    // are not waited for.
    ::_exit(status);
}
