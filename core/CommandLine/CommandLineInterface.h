#pragma once
// The command line's grammar: which command the process arguments ask for,
// the usage text, the exit statuses every command returns, and the links of
// the "quenlark" URL scheme. Nothing here reads a file or prints.

#include "Alerts/AlertActions.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include <optional>

class QTimeZone;
class QUrl;

struct CLICommand {
    enum class Kind { check, connectors, alerts, alert, mute, report };

    Kind kind = Kind::report;
    bool json = false;
    std::optional<QString> path;      // check: the file as typed; none checks the watches folder
    bool openOnly = false;            // alerts
    QUuid id;                         // alert
    AlertAction action;               // alert
    std::optional<QDateTime> until;   // mute: none ends the mute

    static CLICommand check(std::optional<QString> path, bool json);
    static CLICommand connectors(bool json);
    static CLICommand alerts(bool openOnly, bool json);
    static CLICommand alert(QUuid id, AlertAction action, bool json);
    static CLICommand mute(std::optional<QDateTime> until, bool json);
    static CLICommand report(bool json);

    bool operator==(const CLICommand &other) const;

    enum class Exit : qint32 { ok = 0, failed = 1, sentNotConfirmed = 2, usage = 64 };
    static std::optional<Exit> exitFromRaw(qint32 raw);
    static qint32 rawValue(Exit exit) { return static_cast<qint32>(exit); }

    struct Parsed;

    // The command options, in the order the "Give one of" message lists them.
    static const QStringList &commands();

    // `arguments` excludes the program's own path; `zone` places "tomorrow".
    static Parsed parse(const QStringList &arguments, const QDateTime &now, const QTimeZone &zone);
    static QString usage();
    // The usage's two halves: the command forms, then what their words mean.
    static QString usageForms();
    static QString usageNotes();
};

struct CLICommand::Parsed {
    enum class Case { command, usage, app };
    Case parsedCase = Case::app;
    std::optional<CLICommand> command; // command
    QString message;                   // usage

    static Parsed ofCommand(CLICommand command) { return {Case::command, std::move(command), {}}; }
    static Parsed ofUsage(QString message) { return {Case::usage, std::nullopt, std::move(message)}; }
    static Parsed app() { return {}; }
    bool operator==(const Parsed &) const = default;
};


struct AppLink {
    enum class Case { addConnector, connectors };
    Case linkCase = Case::connectors;
    QString provider; // addConnector

    static AppLink addConnector(QString provider) { return {Case::addConnector, std::move(provider)}; }
    static AppLink connectors() { return {}; }

    static QString scheme() { return QStringLiteral("quenlark"); }
    static std::optional<AppLink> fromURL(const QUrl &url, const QStringList &providerIDs);
    QString url() const;

    bool operator==(const AppLink &) const = default;
};
