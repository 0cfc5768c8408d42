// The quenlark executable. With a command option it is the command-line tool:
// one command, then the process ends with 0, 1, 2 or 64.

#include "CommandLine/CommandLineRun.h"
#include "CommandLine/CommandSignals.h"
#include "CommandLine/Terminal.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>

#include <unistd.h>

int main(int argc, char *argv[])
{
    // Before anything is opened: a closed 0, 1 or 2 would otherwise be taken
    // by a file (app.lock) that then receives the output.
    Terminal::reserveStandardDescriptors();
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
