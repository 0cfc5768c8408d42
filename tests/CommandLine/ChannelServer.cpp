// Stands in for the running application on one home (QUENLARK_HOME): takes
// the single-instance lock and serves the request folder the way the
// application does, until its standard input closes.
//
//     cli_channel_server answer   claims, applies and answers every request
//     cli_channel_server claim    claims requests but never answers them
//     cli_channel_server hold     holds the lock and never looks at requests
//
// It prints "ready" once it holds the lock.

#include "Alerts/AlertInbox.h"
#include "Alerts/AlertStore.h"
#include "Alerts/AppLock.h"
#include "Support/Errors.h"
#include "Watch/AppPaths.h"
#include "Watch/WatchStateStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>

#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace {

AlertResponse apply(const AlertRequest &request, const AppPaths &paths, AppliedRequests &applied,
                    const QDateTime &now)
{
    AlertResponse response;
    AlertStore alerts(paths.alertsFile());
    try {
        if (const auto *change = std::get_if<AlertRequest::AlertChange>(&request.change)) {
            if (applied.contains(request.id, now)) {
                response.alert = alerts.alert(change->alert);
                response.alreadyApplied = true;
                return response;
            }
            WatchStateStore state(paths.stateFile);
            if (const auto outcome = change->action.apply(change->alert, alerts, state, now))
                response.alert = outcome->alert;
        } else {
            const auto &mute = std::get<AlertRequest::MuteChange>(request.change);
            response.mute = MuteWindow::change(mute.until, paths.muteFile(), alerts, now).window;
        }
        applied.insert(request.id, now);
    } catch (const std::exception &error) {
        response.error = errorMessage(error);
    }
    return response;
}

bool inputClosed(int milliseconds)
{
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, milliseconds) <= 0)
        return false;
    char byte = 0;
    return ::read(STDIN_FILENO, &byte, 1) <= 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QString mode = argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("answer");
    const AppPaths paths = AppPaths::current();

    const AppLock::Acquisition acquisition = AppLock::acquire(paths.appLock(), 5, 0.05);
    const auto lock = AppLock::lockOf(acquisition);
    if (!lock) {
        std::fputs("no lock\n", stderr);
        return 1;
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);

    const AlertInbox inbox(paths.inbox());
    AppliedRequests applied;
    while (!inputClosed(20)) {
        if (mode == u"hold")
            continue;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const AlertInbox::Claimed &claimed : inbox.claim(now)) {
            if (mode == u"answer")
                inbox.answer(claimed.request.id, apply(claimed.request, paths, applied, now));
        }
    }
    lock->release();
    return 0;
}
