#include "Shell/ApplicationMain.h"

#include "Shell/AppDelegate.h"
#include "Shell/Chime.h"

#include "Support/Clock.h"
#include "WatchCenter/Log.h"
#include "Theme/DesktopLook.h"
#include "platform/Desktop/DesktopAppearance.h"
#include "platform/Desktop/DesktopSettings.h"

#include <QtCore/QSocketNotifier>
#include <QtGui/QIcon>
#include <QtQml/QQmlEngine>
#include <QtWidgets/QApplication>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// SIGTERM, SIGINT and SIGHUP arrive as a byte on a socket pair, so the quit
// runs on the main thread through the one quit path.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

void watchQuitSignals(AppDelegate &delegate)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &delegate);
    QObject::connect(notifier, &QSocketNotifier::activated, &delegate, [&delegate] {
        char byte;
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[0], &byte, 1);
        delegate.requestQuit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace

namespace ApplicationMain {

int runApplication(int argc, char **argv, LaunchServices services);

int run(int argc, char **argv, LaunchServices services)
{
    const int status = runApplication(argc, argv, std::move(services));
    // Everything was saved on the quit path and every object of the
    // application is gone; the exit handlers of the media and graphics
    // libraries are skipped, since they can hang a quitting process.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

int runApplication(int argc, char **argv, LaunchServices services)
{
    // X11 everywhere: under Wayland the panels could neither place
    // themselves nor grab a key, so the application goes through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    if (qgetenv("QT_QPA_PLATFORM") == "xcb" && qEnvironmentVariableIsEmpty("DISPLAY")) {
        ::fprintf(stderr, "Quenlark needs a display to start the application (DISPLAY is not set); "
                          "the command options (such as --alerts) work without one.\n");
        return 1;
    }

    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("Quenlark"));
    QApplication::setApplicationVersion(QStringLiteral(QUENLARK_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quenlark"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quenlark/icons/quenlark.svg")));
    Log::install();

    AppDelegate::Options options;
    options.services = std::move(services);
    for (int i = 1; i < argc; ++i)
        options.arguments << QString::fromLocal8Bit(argv[i]);
    // The desktop's light or dark appearance, for the windows that follow it.
    DesktopAppearance appearance;
    DesktopLook::setDesktopDark(appearance.isDark());
    QObject::connect(&appearance, &DesktopAppearance::darkChanged, &DesktopLook::setDesktopDark);

    AppDelegate delegate(std::move(options));
    watchQuitSignals(delegate);

    switch (delegate.start()) {
    case AppDelegate::Launch::running:
        break;
    case AppDelegate::Launch::handedOver:
        return 0;
    case AppDelegate::Launch::quitting:
        return 0;
    case AppDelegate::Launch::failed:
        ::fprintf(stderr, "%s\n",
                  qUtf8Printable(QStringLiteral("Another Quenlark holds %1 and does not answer; try again in a moment.")
                                     .arg(delegate.paths().stateFolder())));
        return 1;
    }
    const int status = QApplication::exec();
    Chime::releaseShared();
    return status;
}

} // namespace ApplicationMain
