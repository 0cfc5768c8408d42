/*
 * Turns the process arguments into a command, a usage message or the decision to start the app,
 * and converts links of the app's URL scheme to and from AppLink values. parse() first separates
 * options from values, settles on one command, rejects options that command does not take, and
 * only then reads the values; alert actions go through parseAction(). The current time and the
 * zone are passed in, so lengths become absolute instants here and the same input gives the same
 * result. Problems come back as text for the caller to show.
 */
#include "CommandLine/CommandLineInterface.h"

#include "Alerts/Snooze.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QTimeZone>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>

namespace {

const QString jsonOption = QStringLiteral("--json");
const QString openOption = QStringLiteral("--open");

// An argument with whitespace in it is a value even when it begins with two dashes, so a quoted
// note such as "--check was slow" survives as text. A bare "--" counts as an option, while a
// single-dash word like -x is a value.
bool isOption(const QString &argument)
{
    if (!argument.startsWith(u"--"))
        return false;
    for (char32_t c : Text::codePoints(argument)) {
        if (Text::isWhiteSpace(c))
            return false;
    }
    return true;
}

QString quoted(const QString &value)
{
    return u'"' + value + u'"';
}

// Carries either an action or the reason there is none. Callers test action; problem has text only
// when action is empty.
struct ActionOrProblem {
    std::optional<AlertAction> action;
    QString problem;
};

ActionOrProblem problem(QString message)
{
    return {std::nullopt, std::move(message)};
}

// Expects the words that follow the alert id: the action first, then whatever belongs to it. Words
// are matched exactly, so "Ack" is unknown.
ActionOrProblem parseAction(const QStringList &values, const QDateTime &now, const QTimeZone &zone)
{
    if (values.isEmpty())
        return problem(QStringLiteral("--alert needs an action: ack, resolve, reopen, note, snooze or unsnooze."));
    const QString &word = values.first();
    const QStringList rest = values.mid(1);

    // The four actions without an argument are collected here, so that one test below refuses
    // extra words for all of them.
    std::optional<AlertAction> plain;
    if (word == u"ack")
        plain = AlertAction::setStatus(WatchAlert::Status::acknowledged);
    else if (word == u"resolve")
        plain = AlertAction::setStatus(WatchAlert::Status::resolved);
    else if (word == u"reopen")
        plain = AlertAction::setStatus(WatchAlert::Status::new_);
    else if (word == u"unsnooze")
        plain = AlertAction::unsnooze();
    if (plain) {
        if (!rest.isEmpty())
            return problem(word + QStringLiteral(" takes nothing after it."));
        return {plain, {}};
    }

    if (word == u"note") {
        // The text may arrive as one quoted argument or as several: note disk full gives "disk
        // full". Joining with single spaces and then trimming makes a note of blanks count as
        // empty.
        const QString text = Text::trimmedWhitespaceAndNewlines(rest.join(u' '));
        if (text.isEmpty())
            return problem(QStringLiteral("note needs its text."));
        return {AlertAction::addNote(text), {}};
    }

    if (word == u"snooze") {
        if (rest.size() != 1)
            return problem(QStringLiteral("snooze needs one length: 1h, 4h, tomorrow, or minutes or hours like 30m."));
        const auto period = QuietPeriod::fromArgument(rest.first());
        if (!period)
            return problem(quoted(rest.first())
                           + QStringLiteral(" is not a length for snooze: use minutes or hours, a day at most, like "
                                            "30m or 4h, or tomorrow."));
        // This length is a point on the local clock rather than a number of minutes, so it needs
        // the zone and cannot go through the sum below.
        if (period->kind == QuietPeriod::Kind::tomorrow)
            return {AlertAction::snoozeUntil(QuietPeriod::tomorrowMorning(now, zone)), {}};
        // The count is in minutes: 30 adds 1800 seconds to now.
        return {AlertAction::snoozeUntil(now.addSecs(period->count * 60)), {}};
    }

    return problem(QStringLiteral("Unknown action ") + quoted(word)
                   + QStringLiteral(": use ack, resolve, reopen, note, snooze or unsnooze."));
}

} // namespace

// Like the factories after it, this sets only the fields its kind uses and leaves the others at
// their defaults. The path stays as typed; expanding it is left to the command that runs.
CLICommand CLICommand::check(std::optional<QString> path, bool json)
{
    CLICommand c;
    c.kind = Kind::check;
    c.path = std::move(path);
    c.json = json;
    return c;
}

CLICommand CLICommand::connectors(bool json)
{
    CLICommand c;
    c.kind = Kind::connectors;
    c.json = json;
    return c;
}

CLICommand CLICommand::alerts(bool openOnly, bool json)
{
    CLICommand c;
    c.kind = Kind::alerts;
    c.openOnly = openOnly;
    c.json = json;
    return c;
}

CLICommand CLICommand::alert(QUuid id, AlertAction action, bool json)
{
    CLICommand c;
    c.kind = Kind::alert;
    c.id = id;
    c.action = std::move(action);
    c.json = json;
    return c;
}

// An empty until is a request of its own, to end the current mute, and does not mean that a time
// was forgotten.
CLICommand CLICommand::mute(std::optional<QDateTime> until, bool json)
{
    CLICommand c;
    c.kind = Kind::mute;
    c.until = std::move(until);
    c.json = json;
    return c;
}

CLICommand CLICommand::report(bool json)
{
    CLICommand c;
    c.kind = Kind::report;
    c.json = json;
    return c;
}

// Kind and json count for every command; beyond them only the fields belonging to the kind are
// compared. Two report commands with different ids are therefore equal.
bool CLICommand::operator==(const CLICommand &other) const
{
    if (kind != other.kind || json != other.json)
        return false;
    switch (kind) {
    case Kind::check: return path == other.path;
    case Kind::alerts: return openOnly == other.openOnly;
    case Kind::alert: return id == other.id && action == other.action;
    case Kind::mute: return until == other.until;
    case Kind::connectors:
    case Kind::report: return true;
    }
    // Reached only when kind matches no case above. A kind added without its own case would
    // compare equal on kind and json alone, so extend the switch together with the enum.
    return true;
}

// The reverse of rawValue(), for a status that arrives as a plain number. A number outside the
// enum, such as 3, gives nullopt. Keep the cases in step with Exit.
std::optional<CLICommand::Exit> CLICommand::exitFromRaw(qint32 raw)
{
    switch (raw) {
    case 0: return Exit::ok;
    case 1: return Exit::failed;
    case 2: return Exit::sentNotConfirmed;
    case 64: return Exit::usage;
    default: return std::nullopt;
    }
}

// parse() uses this list both to recognise commands and to word its message. An entry added here
// also needs a branch in parse(), where whatever no branch has claimed is read as --alert.
const QStringList &CLICommand::commands()
{
    static const QStringList list = {QStringLiteral("--check"), QStringLiteral("--connectors"),
                                     QStringLiteral("--alerts"), QStringLiteral("--alert"),
                                     QStringLiteral("--mute"), QStringLiteral("--report")};
    return list;
}

QString CLICommand::usage()
{
    static const QString text = usageForms() + u'\n' + usageNotes();
    return text;
}

QString CLICommand::usageForms()
{
    static const QString text = QStringList{
        QStringLiteral("usage: quenlark --check      [--json] [<path/to/watch.sql>]"),
        QStringLiteral("       quenlark --connectors [--json]"),
        QStringLiteral("       quenlark --alerts     [--open] [--json]"),
        QStringLiteral("       quenlark --alert <alert id> ack|resolve|reopen|note \"<text>\" [--json]"),
        QStringLiteral("       quenlark --alert <alert id> snooze <length>|tomorrow [--json]"),
        QStringLiteral("       quenlark --alert <alert id> unsnooze [--json]"),
        QStringLiteral("       quenlark --mute       <length>|end [--json]"),
        QStringLiteral("       quenlark --report     [--json]"),
    }.join(u'\n');
    return text;
}

// The exit numbers in this text repeat the values of CLICommand::Exit and have to change with
// them.
QString CLICommand::usageNotes()
{
    static const QString text = QStringList{
        QStringLiteral("length: minutes or hours, a day at most: 30m, 1h, 4h. tomorrow: 9:00 the next morning."),
        QStringLiteral("snooze: out of the island, with no sound, until then; back as new if still open by then."),
        QStringLiteral("mute:   every alert raised meanwhile is snoozed until the mute ends."),
        QStringLiteral("exit: 0 ok \u00B7 1 error, unknown alert or failed check \u00B7 64 usage"),
        QStringLiteral("      2 sent to the running app, not confirmed: it has the request and may still apply it."),
        QStringLiteral("        Read quenlark --alerts before sending it again; never retry blindly."),
    }.join(u'\n');
    return text;
}

CLICommand::Parsed CLICommand::parse(const QStringList &arguments, const QDateTime &now, const QTimeZone &zone)
{
    QStringList options;
    QStringList values;
    // Options may stand anywhere, since only the values keep a meaningful order: --json --alert ID
    // ack and --alert ID ack --json parse alike.
    for (const QString &argument : arguments)
        (isOption(argument) ? options : values).append(argument);

    // A repeated command counts once, so --check --check is a single request, while --check
    // --report gives two entries and is refused.
    QStringList given;
    for (const QString &option : options) {
        if (commands().contains(option) && !given.contains(option))
            given.append(option);
    }
    // Without a command, a stray option is an error, so --json alone gives a usage message. Plain
    // values alone, or no arguments, start the app.
    if (given.isEmpty()) {
        if (!options.isEmpty())
            return Parsed::ofUsage(QStringLiteral("Unknown option ") + options.first() + u'.');
        return Parsed::app();
    }
    if (given.size() > 1)
        return Parsed::ofUsage(QStringLiteral("Give one of ") + commands().join(QStringLiteral(", ")) + u'.');

    const QString command = given.first();
    // Checked before the values, so a misplaced option is reported ahead of a wrong number of
    // values. --open passes for --alerts only.
    for (const QString &option : options) {
        const bool allowed = option == command || option == jsonOption
                             || (command == u"--alerts" && option == openOption);
        if (!allowed)
            return Parsed::ofUsage(QStringLiteral("Unknown option ") + option + QStringLiteral(" for ") + command
                                   + u'.');
    }
    const bool json = options.contains(jsonOption);

    if (command == u"--check") {
        if (values.size() > 1)
            return Parsed::ofUsage(QStringLiteral("--check takes at most one watch file."));
        return Parsed::ofCommand(check(values.isEmpty() ? std::nullopt : std::optional(values.first()), json));
    }
    if (command == u"--connectors") {
        if (!values.isEmpty())
            return Parsed::ofUsage(QStringLiteral("--connectors takes no arguments."));
        return Parsed::ofCommand(connectors(json));
    }
    if (command == u"--alerts") {
        if (!values.isEmpty())
            return Parsed::ofUsage(QStringLiteral("--alerts takes no arguments."));
        return Parsed::ofCommand(alerts(options.contains(openOption), json));
    }
    if (command == u"--report") {
        if (!values.isEmpty())
            return Parsed::ofUsage(QStringLiteral("--report takes no arguments."));
        return Parsed::ofCommand(report(json));
    }
    if (command == u"--mute") {
        if (values.size() != 1)
            return Parsed::ofUsage(QStringLiteral("--mute needs one length, like 30m or 2h, or end."));
        const QString &value = values.first();
        // Tested before the length is parsed, because end is a word of this command and not a
        // quiet period.
        if (value == u"end")
            return Parsed::ofCommand(mute(std::nullopt, json));
        const auto period = QuietPeriod::fromArgument(value);
        // The kind test turns away tomorrow, which snooze accepts but mute does not.
        if (!period || period->kind != QuietPeriod::Kind::minutes)
            return Parsed::ofUsage(quoted(value)
                                   + QStringLiteral(" is not a length for --mute: use minutes or hours, a day at "
                                                    "most, like 30m or 2h, or end."));
        return Parsed::ofCommand(mute(now.addSecs(period->count * 60), json));
    }

    // --alert
    if (values.isEmpty())
        return Parsed::ofUsage(QStringLiteral("--alert needs an alert id and an action."));
    const QString &idText = values.first();
    const std::optional<QUuid> id = uuidFromText(idText);
    if (!id)
        return Parsed::ofUsage(quoted(idText) + QStringLiteral(" is not an alert id."));
    // Dropping the id leaves the action and its words. If the id stood alone the list is empty,
    // and parseAction() answers with the list of actions.
    const ActionOrProblem action = parseAction(values.mid(1), now, zone);
    if (!action.action)
        return Parsed::ofUsage(action.problem);
    return Parsed::ofCommand(alert(*id, *action.action, json));
}

// Scheme, host, path and provider value are compared in lower case, so the ids in providerIDs must
// be lower case to match. A link outside this form gives nullopt, while an add link without a
// usable provider still opens the connectors.
std::optional<AppLink> AppLink::fromURL(const QUrl &url, const QStringList &providerIDs)
{
    if (url.scheme().toLower() != scheme() || url.host().toLower() != u"connectors")
        return std::nullopt;
    QStringList pieces;
    // Empty parts are skipped, so a trailing or doubled slash makes no difference.
    for (const QString &piece : url.path().split(u'/', Qt::SkipEmptyParts))
        pieces.append(piece.toLower());
    if (pieces.isEmpty())
        return connectors();
    if (pieces != QStringList{QStringLiteral("add")})
        return std::nullopt;
    const QUrlQuery query(url);
    for (const auto &item : query.queryItems(QUrl::FullyDecoded)) {
        // The first provider item decides. If its value is empty or unknown the loop stops, and a
        // later provider item is not tried.
        if (item.first != u"provider")
            continue;
        const QString value = item.second.toLower();
        if (!value.isEmpty() && providerIDs.contains(value))
            return addConnector(value);
        break;
    }
    return connectors();
}

// Writes the form fromURL() reads back. The provider is appended without percent-encoding, so it
// must be a plain id.
QString AppLink::url() const
{
    if (linkCase == Case::addConnector)
        return QStringLiteral("quenlark://connectors/add?provider=") + provider;
    return QStringLiteral("quenlark://connectors");
}
