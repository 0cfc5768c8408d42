#pragma once
// One monitor file checked end to end, as the command line's check does it:
// parse it, find its provider, kind and connector, let the provider judge the
// query, run it once through the runner, and sum the result up. Nothing is
// thrown: every failure becomes the result.

#include "Connectors/ConnectorProviders.h"
#include "Connectors/Connectors.h"
#include "Support/Errors.h"
#include "Watch/WatchRunner.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimeZone>

#include <optional>

class WatchFileError;

struct WatchCheckResult {
    struct Outcome {
        enum class Case { ran, invalid, connectorMissing, couldNotRun };

        Case outcomeCase = Case::ran;
        // ran
        qint64 matching = 0;
        MonitorKind::Noun noun;
        QStringList warnings;
        // invalid, connectorMissing, couldNotRun
        QString message;
        // invalid: the 1-based line of the file to blame, when one can be named
        std::optional<qint64> line;
        // connectorMissing: the provider's id
        QString provider;
        // couldNotRun
        CheckErrorCategory category = CheckErrorCategory::other;

        static Outcome ran(qint64 matching, MonitorKind::Noun noun, QStringList warnings);
        static Outcome invalid(QString message, std::optional<qint64> line);
        static Outcome connectorMissing(QString message, QString provider);
        static Outcome couldNotRun(QString message, CheckErrorCategory category);

        bool operator==(const Outcome &) const = default;
    };

    QString file;
    std::optional<QString> name;
    std::optional<QString> kind;
    std::optional<QString> connector;
    Outcome outcome;

    bool passed() const { return outcome.outcomeCase == Outcome::Case::ran; }

    bool operator==(const WatchCheckResult &) const = default;
};

struct WatchCheck {
    ConnectorRegistry registry;
    WatchRunner runner;
    // The zone the file is read in; the system's own unless a caller says.
    QTimeZone systemTimeZone = QTimeZone::systemTimeZone();

    WatchCheck(ConnectorRegistry registry, WatchRunner runner)
        : registry(std::move(registry)), runner(std::move(runner)) {}

    // Blocking; call it off the main thread. Never throws.
    WatchCheckResult check(const QString &fileName, const QString &text, const QDateTime &now) const;

    // The 1-based line of a file's text to blame for an error, when one can
    // be named.
    static std::optional<qint64> line(const WatchFileError &error, const QString &text);
    // The last header line that sets the key.
    static std::optional<qint64> headerLine(const QString &key, const QString &text);
    // The line the query starts on.
    static std::optional<qint64> queryLine(const QString &text);
};
