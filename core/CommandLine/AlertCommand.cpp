/*
 * Applies an alert action or a mute either directly to the home's files or through a running
 * application, and prints alerts and connectors as text or JSON. Both changing commands build a
 * request plus two callbacks and pass them to send, which picks the path by who holds the locks
 * and calls at most one callback. Both callbacks of a command end in the same report function, so
 * the output differs only in who applied the change. The order in send matters: command turn, then
 * app.lock, then the interrupt handler, then the posting. The two listing commands take no lock
 * and only read.
 */
#include "CommandLine/AlertCommand.h"

#include "Alerts/AlertStore.h"
#include "Alerts/AppLock.h"
#include "Alerts/Snooze.h"
#include "CommandLine/CommandContext.h"
#include "CommandLine/CommandLineOutput.h"
#include "CommandLine/CommandSignals.h"
#include "CommandLine/Terminal.h"
#include "Connectors/ConnectorProviders.h"
#include "Connectors/LocalConnectors.h"
#include "Support/Errors.h"
#include "Watch/WatchStateStore.h"

#include <QtCore/QTimeZone>

#include <atomic>
#include <charconv>

namespace {

using Exit = CLICommand::Exit;

// These words are printed as "appliedBy" in the JSON output as well as compared in byText, so
// changing one changes what scripts read.
const QString byApp = QStringLiteral("app");
const QString byFile = QStringLiteral("file");

// Any value other than byApp reads as the file wording, so a third way of applying would need its
// own case here.
QString byText(const QString &appliedBy)
{
    return appliedBy == byApp ? QStringLiteral("by the running app")
                              : QStringLiteral("in the files; Quenlark is not running on this home");
}

// UTC, used both to stamp changes and to compare with snooze and mute ends; the local zone comes
// in only when a time is shown.
QDateTime now()
{
    return QDateTime::currentDateTimeUtc();
}

QTimeZone zone()
{
    return QTimeZone::systemTimeZone();
}

// The outcome that is neither success nor plain failure: the request left this process, but nobody
// reported a result. JSON therefore carries "ok" false together with "sent" true, and the separate
// exit code lets a script tell it from a failure after which nothing was changed.
Exit sentNotConfirmed(const decltype(AlertRequest::change) &change, bool json)
{
    const QString message = AlertCommand::notConfirmed(change);
    if (json)
        Terminal::json(JSONValue::fromObject(JSONObject{{QStringLiteral("ok"), JSONValue::fromBool(false)},
                                                        {QStringLiteral("sent"), JSONValue::fromBool(true)},
                                                        {QStringLiteral("confirmed"), JSONValue::fromBool(false)},
                                                        {QStringLiteral("error"), JSONValue::fromString(message)}}));
    else
        Terminal::err(QStringLiteral("! ") + message);
    return Exit::sentNotConfirmed;
}

// Shared by the file path and the application path. Both failure checks come before the JSON
// branch, so a JSON caller never gets "ok" true for a missing alert or for a snooze that did not
// take hold.
Exit reportAlert(const std::optional<WatchAlert> &alert, const QUuid &requested, const AlertAction &action,
                 const QString &appliedBy, bool alreadyApplied, bool json)
{
    // An empty alert means the id matched nothing; the requested id is passed separately because
    // there is no alert to take it from.
    if (!alert)
        return Terminal::fail(QStringLiteral("No alert ") + uuidText(requested) + QStringLiteral(" in this home."),
                              json);
    // A snooze can come back with an alert but no end time, which is reported as a resolved alert.
    // The text branch below dereferences snoozedUntil and relies on this check.
    if (action.kind == AlertAction::Kind::snooze && !alert->snoozedUntil)
        return Terminal::fail(alert->title() + QStringLiteral(" is resolved: there is nothing to snooze."), json);
    if (json) {
        Terminal::json(JSONValue::fromObject(
            JSONObject{{QStringLiteral("ok"), JSONValue::fromBool(true)},
                       {QStringLiteral("appliedBy"), JSONValue::fromString(appliedBy)},
                       {QStringLiteral("alreadyApplied"), JSONValue::fromBool(alreadyApplied)},
                       {QStringLiteral("alert"), AlertReport::from(*alert).toJSON()}}));
        return Exit::ok;
    }
    QString what;
    switch (action.kind) {
    case AlertAction::Kind::status:
        what = WatchAlert::statusTitle(alert->status);
        break;
    case AlertAction::Kind::note:
        // Only the application's answer can set alreadyApplied; the file path passes false and so
        // always says "note added".
        what = alreadyApplied ? QStringLiteral("note already added a moment ago, not added again")
                              : QStringLiteral("note added");
        break;
    case AlertAction::Kind::snooze:
        what = QStringLiteral("snoozed until ") + QuietPeriod::until(*alert->snoozedUntil, now(), zone());
        break;
    case AlertAction::Kind::unsnooze:
        what = QStringLiteral("back, ") + WatchAlert::statusTitle(alert->status);
        break;
    }
    // The title comes from a monitor and its rows: one line, whatever it holds.
    Terminal::out(QStringLiteral("\u2713 ") + CLIOutput::terminalSafe(alert->title()) + QStringLiteral(": ") + what + QStringLiteral(" (")
                  + byText(appliedBy) + u')');
    return Exit::ok;
}

// The wording follows the window that resulted, not the time asked for: no window means alerts are
// no longer muted. In JSON "muted" is always present, while "until" appears only with a window.
Exit reportMute(const std::optional<MuteWindow> &window, const QString &appliedBy, bool json)
{
    if (json) {
        JSONObject object{{QStringLiteral("ok"), JSONValue::fromBool(true)},
                          {QStringLiteral("appliedBy"), JSONValue::fromString(appliedBy)},
                          {QStringLiteral("muted"), JSONValue::fromBool(window.has_value())}};
        if (window)
            object.insert(QStringLiteral("until"), CLIOutput::dateValue(window->until));
        Terminal::json(JSONValue::fromObject(object));
        return Exit::ok;
    }
    if (window)
        Terminal::out(QStringLiteral("\u2713 Alerts muted until ") + QuietPeriod::until(window->until, now(), zone())
                      + QStringLiteral(" (") + byText(appliedBy) + u')');
    else
        Terminal::out(QStringLiteral("\u2713 Alerts no longer muted (") + byText(appliedBy) + u')');
    return Exit::ok;
}

// Reads a whole text as seconds from 0 to 60. "2.5" gives 2.5; "2.5s" fails because parsing stops
// before the end, and " 2" fails because from_chars skips no white space.
std::optional<double> seconds(QStringView text)
{
    const QByteArray bytes = text.toLatin1();
    double value = 0;
    const auto [end, error] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    // Written as !(value >= 0) rather than value < 0 so that "nan", which from_chars accepts, is
    // refused too; "inf" falls to the upper limit.
    if (error != std::errc() || end != bytes.constData() + bytes.size() || !(value >= 0) || value > 60)
        return std::nullopt;
    return value;
}

} // namespace

namespace {

// How long a command waits for another command that changes the files; the
// tests shorten it to see a stalled turn without waiting the whole time.
double commandTurnWait()
{
    constexpr double standard = 10;
    const QString text = qEnvironmentVariable("QUENLARK_TEST_COMMAND_TURN_WAIT");
    if (text.isEmpty())
        return standard;
    // An unusable value falls back to the standard wait instead of failing: "0" means no waiting,
    // while "120" is over the limit of seconds() and gives 10.
    return seconds(text).value_or(standard);
}

} // namespace

namespace AlertCommand {

// The pair is taken whole or not at all. "0.5,2" gives 0.5 and 2, but "0.5" has one part and "0.5,
// 2" has a space before the 2, so both give the two standard waits.
std::pair<double, double> channelWaits()
{
    const std::pair<double, double> standard{AlertInbox::answerWait, AlertInbox::claimedWait};
    const QString text = qEnvironmentVariable("QUENLARK_TEST_CHANNEL_WAITS");
    if (text.isEmpty())
        return standard;
    const QStringList parts = text.split(u',');
    if (parts.size() != 2)
        return standard;
    const auto answer = seconds(parts[0]);
    const auto claimed = seconds(parts[1]);
    if (!answer || !claimed)
        return standard;
    return {*answer, *claimed};
}

// The advice depends on the kind of change. Sending an alert change twice may not be harmless, so
// the user is told to look first; a mute can simply be sent again.
QString notConfirmed(const decltype(AlertRequest::change) &change)
{
    const QString hint = std::holds_alternative<AlertRequest::AlertChange>(change)
                             ? QStringLiteral("read quenlark --alerts before sending it again")
                             : QStringLiteral("sending the same --mute again is safe");
    return QStringLiteral("Sent to Quenlark, which took the request but has not confirmed it. It may still apply "
                          "it: ")
           + hint + u'.';
}

// Runs direct while both locks are held, or posts the request and passes the application's
// response to answered. Neither callback is called when a lock is unavailable, the turn is not
// obtained, posting fails, or the request is withdrawn or stays unconfirmed. Both are called
// before this returns, so they may capture the caller's locals by reference.
Exit send(const AlertRequest &request, bool json, const CommandContext &context, const Direct &direct,
          const Answered &answered)
{
    // An interrupt ends the command in every phase: each stored file is
    // replaced whole, so stopping leaves every file either old or new.
    CommandSignals::setHandler(CommandSignals::interrupting(json));
    // Commands take turns on command.lock before probing app.lock, so a busy
    // app.lock found while holding the turn is a running application, never
    // another command changing the files.
    const double turnWait = commandTurnWait();
    // Waits up to turnWait for the turn. Unavailable, where the lock could not be used, is kept
    // apart from Busy, where someone else holds it, because only Busy is worth another try.
    const AppLock::Acquisition turn = AppLock::acquire(context.paths.commandLock(), turnWait, 0.05);
    if (const auto *unavailable = std::get_if<AppLock::Unavailable>(&turn))
        return Terminal::fail(unavailable->message, json);
    if (std::holds_alternative<AppLock::Busy>(turn)) {
        // With the application running no command changes the files, so a
        // turn held that long is a command that stopped or hangs.
        const AppLock::Acquisition probe = AppLock::acquire(context.paths.appLock(), 0, 0.05);
        const QString waited = QString::number(turnWait);
        if (std::holds_alternative<AppLock::Busy>(probe))
            return Terminal::fail(QStringLiteral("Another Quenlark command has held this home's command turn for ")
                                      + waited
                                      + QStringLiteral(" s without finishing (it may be stopped). Nothing was "
                                                       "changed; try again when it has ended."),
                                  json);
        return Terminal::fail(QStringLiteral("Another Quenlark command has been changing this home's files for ")
                                  + waited + QStringLiteral(" s. Nothing was changed; try again when it has finished."),
                              json);
    }
    // Kept in a variable because the turn must last through the probe and the whole direct change,
    // yet be given up early once the application is to serve the request.
    const std::shared_ptr<AppLock> turnLock = AppLock::lockOf(turn);
    // Probed once, without waiting: the turn is held meanwhile, and every
    // command behind this one waits for it. Only a running application
    // holds app.lock while a command holds the turn.
    const AppLock::Acquisition acquisition = AppLock::acquire(context.paths.appLock(), 0, 0.05);
    if (const auto *unavailable = std::get_if<AppLock::Unavailable>(&acquisition))
        return Terminal::fail(unavailable->message, json);
    // Holding app.lock means no application is running on this home, and none can take the lock
    // until direct has returned. The exit code is kept aside so that the lock is released only
    // after the change and its report.
    if (const auto *held = std::get_if<AppLock::Held>(&acquisition)) {
        const Exit exit = direct(context.paths);
        held->lock->release();
        return exit;
    }
    // The application serves the request: other commands need not wait.
    turnLock->release();

    const AlertInbox inbox(context.paths.inbox());
    const QUuid id = request.id;
    // Copied out of the request so that the interrupt handler below owns what it needs and does
    // not depend on the caller's reference.
    const auto change = request.change;
    // The handler is in place before the request exists, and posting runs
    // while no handler can start, so an interrupt either finds nothing posted
    // or withdraws (or reports) what was.
    auto posted = std::make_shared<std::atomic<bool>>(false);
    CommandSignals::setHandler([inbox, id, change, json, posted](int) {
        const QString interrupted = QStringLiteral("Interrupted; the request was withdrawn. Nothing was changed.");
        // Withdrawing is tried only once something was posted. If it succeeds, the application had
        // not taken the request and nothing changed; if it fails, the request may still be
        // applied, so the exit below reports it as sent but not confirmed.
        if (!*posted || inbox.withdraw(id))
            CommandSignals::exitNow(Terminal::fail(interrupted, json));
        CommandSignals::exitNow(sentNotConfirmed(change, json));
    });
    try {
        // The flag is set after the post and inside the same held section. If post throws, it
        // stays false and no handler tries to withdraw a request that was not posted.
        CommandSignals::whileHeld([&] {
            inbox.post(request);
            *posted = true;
        });
    } catch (const std::exception &error) {
        // Removes the handler before reporting, so a late interrupt does not print a second
        // message about the same request.
        CommandSignals::setHandler({});
        return Terminal::fail(QStringLiteral("Could not hand the change to Quenlark: ") + errorMessage(error), json);
    }

    const auto [answerWait, claimedWait] = channelWaits();
    // Ends in one of three ways: an answer, a withdrawal after no one took the request in time, or
    // a request that was taken but got no answer, which falls through to the last return.
    const AlertInbox::Delivery delivery = inbox.settle(id, answerWait, claimedWait, 0.1);
    // Waits for a handler that already started; it ends the process.
    CommandSignals::setHandler({});
    if (const auto *answer = std::get_if<AlertInbox::Answered>(&delivery))
        return answered(answer->response);
    if (std::holds_alternative<AlertInbox::Withdrawn>(delivery))
        return Terminal::fail(QStringLiteral("Quenlark is running on this home but did not answer in ")
                                  + QString::number(qint64(AlertInbox::answerWait))
                                  + QStringLiteral(" s, so the request was withdrawn. Nothing was changed."),
                              json);
    return sentNotConfirmed(change, json);
}

// Both callbacks lead to reportAlert. An action that fails and an id that is unknown are different
// results: the first is an exception or an error in the response, the second an empty alert.
Exit run(const QUuid &id, const AlertAction &action, bool json, const CommandContext &context)
{
    const Direct direct = [&](const AppPaths &paths) -> Exit {
        AlertStore alerts(paths.alertsFile());
        // Stops before anything is applied when the alerts file did not load properly, so a change
        // is never made on top of an incomplete list.
        if (alerts.loadWarning())
            return Terminal::fail(*alerts.loadWarning(), json);
        WatchStateStore state(paths.stateFile);
        std::optional<AlertAction::Outcome> outcome;
        try {
            outcome = action.apply(id, alerts, state, now());
        } catch (const std::exception &error) {
            return Terminal::fail(errorMessage(error), json);
        }
        // An empty outcome means no alert has this id; it is passed on as an empty alert, for
        // which reportAlert has the message.
        return reportAlert(outcome ? std::optional(outcome->alert) : std::nullopt, id, action, byFile, false, json);
    };
    const Answered answered = [&](const AlertResponse &response) -> Exit {
        if (response.error)
            return Terminal::fail(*response.error, json);
        return reportAlert(response.alert, id, action, byApp, response.alreadyApplied.value_or(false), json);
    };
    return send(AlertRequest::forAlert(id, action), json, context, direct, answered);
}

Exit mute(const std::optional<QDateTime> &until, bool json, const CommandContext &context)
{
    const Direct direct = [&](const AppPaths &paths) -> Exit {
        AlertStore alerts(paths.alertsFile());
        if (alerts.loadWarning())
            return Terminal::fail(*alerts.loadWarning(), json);
        std::optional<MuteWindow> window;
        try {
            const MuteWindow::Change change = MuteWindow::change(until, paths.muteFile(), alerts, now());
            // A set-aside notice goes to the error output, also with JSON, and does not change the
            // exit code: the mute itself still went through.
            if (change.setAside)
                Terminal::err(*change.setAside);
            window = change.window;
        } catch (const std::exception &error) {
            return Terminal::fail(errorMessage(error), json);
        }
        return reportMute(window, byFile, json);
    };
    const Answered answered = [&](const AlertResponse &response) -> Exit {
        if (response.error)
            return Terminal::fail(*response.error, json);
        return reportMute(response.mute, byApp, json);
    };
    return send(AlertRequest::forMute(until), json, context, direct, answered);
}

} // namespace AlertCommand

namespace AlertsCommand {

// Reads the alerts file directly, whether or not the application is running, and needs no turn
// because it changes nothing.
Exit run(bool openOnly, bool json, const CommandContext &context)
{
    AlertStore store(context.paths.alertsFile());
    if (store.loadWarning())
        return Terminal::fail(*store.loadWarning(), json);
    QList<WatchAlert> kept = store.all();
    // Filtered before the output forms part, so text and JSON list the same alerts.
    if (openOnly)
        kept.removeIf([](const WatchAlert &alert) { return !AlertReport::isOpen(alert); });
    // Comes before the check for an empty list, so a script gets an "alerts" array even when there
    // is nothing in it.
    if (json) {
        JSONValue::Array reports;
        for (const WatchAlert &alert : kept)
            reports.append(AlertReport::from(alert).toJSON());
        Terminal::json(JSONValue::fromObject(JSONObject{{QStringLiteral("alerts"), JSONValue::fromArray(reports)}}));
        return Exit::ok;
    }
    if (kept.isEmpty()) {
        Terminal::out(openOnly ? QStringLiteral("No open alerts.") : QStringLiteral("No alerts."));
        return Exit::ok;
    }
    // Taken once for the whole listing, so all snooze ends are worded against the same moment.
    const QDateTime at = now();
    const QTimeZone local = zone();
    QStringList lines;
    for (const WatchAlert &alert : kept) {
        QString first = uuidText(alert.id) + QStringLiteral("  ") + WatchAlert::statusTitle(alert.status);
        if (alert.snoozedUntil)
            first += QStringLiteral(" (snoozed until ") + QuietPeriod::until(*alert.snoozedUntil, at, local) + u')';
        first += QStringLiteral("  ") + alert.detectedAt.toTimeZone(local).toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                 + QStringLiteral("  ") + alert.title();
        // Each line is cleaned on its own and joined afterwards: text from a monitor cannot break
        // the layout, while the line breaks added here stay intact.
        lines.append(CLIOutput::terminalSafe(first));
        lines.append(CLIOutput::terminalSafe(QStringLiteral("    monitor: ") + alert.watchName + QStringLiteral(" (")
                                             + alert.watchID + QStringLiteral(") \u00B7 ") + alert.ruleSummary()));
        for (const NewRow &row : alert.rows)
            lines.append(CLIOutput::terminalSafe(QStringLiteral("    - ") + row.title));
        for (const WatchAlert::Activity &entry : alert.activity) {
            // Other kinds of activity are left out of the text listing.
            if (entry.kind == WatchAlert::Activity::Kind::note)
                lines.append(CLIOutput::terminalSafe(QStringLiteral("    note: ") + entry.note));
        }
    }
    Terminal::out(lines.join(u'\n'));
    return Exit::ok;
}

} // namespace AlertsCommand

namespace ConnectorsCommand {

Exit run(bool json, const CommandContext &context)
{
    // A file that cannot be read is no empty list.
    if (const auto problem = LocalConnectorStore::fileProblemSentence(context.paths.connectorsFile()))
        return Terminal::fail(*problem, json);
    QList<ConnectorReport> reports;
    // Lists what the registry's providers offer, not just the entries of the connectors file
    // checked above.
    for (const Connector &connector : context.registry().connectors())
        reports.append(ConnectorReport::from(connector));
    // As with the alerts, JSON is answered before the empty check, so no connectors gives an empty
    // array and not the hint about Settings.
    if (json) {
        JSONValue::Array list;
        for (const ConnectorReport &report : reports)
            list.append(report.toJSON());
        Terminal::json(JSONValue::fromObject(JSONObject{{QStringLiteral("connectors"), JSONValue::fromArray(list)}}));
        return Exit::ok;
    }
    if (reports.isEmpty()) {
        Terminal::out(QStringLiteral("No connectors. Add one in Quenlark \u203A Settings \u203A Connectors."));
        return Exit::ok;
    }
    QStringList lines;
    for (const ConnectorReport &report : reports)
        lines.append(CLIOutput::terminalSafe(report.name + QStringLiteral("  ") + report.provider
                                             + (report.isDefault ? QStringLiteral("  (default)") : QString())));
    Terminal::out(lines.join(u'\n'));
    return Exit::ok;
}

} // namespace ConnectorsCommand
