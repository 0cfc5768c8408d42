/*
 * Runs monitor files as a trial and reports how each one fared, as JSON or as lines of text. It
 * takes one named file or those WatchFolder lists, decodes each as UTF-8 and hands the text to a
 * single WatchCheck, whose state store sits in a randomly named scratch folder. Results are
 * gathered first; the overall verdict, the Snowflake note and the printed report are all worked
 * out from that list, and the verdict also sets the exit status.
 */
#include "CommandLine/CheckCommand.h"

#include "CommandLine/CommandContext.h"
#include "CommandLine/CommandLineOutput.h"
#include "CommandLine/CommandSignals.h"
#include "CommandLine/Terminal.h"
#include "Connectors/LocalConnectors.h"
#include "Transports/CheckDeadline.h"
#include "Watch/WatchCheck.h"
#include "Watch/WatchFolder.h"
#include "Watch/WatchStateStore.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringDecoder>
#include <QtCore/QUuid>

namespace {

std::optional<QString> readUTF8(const QString &path)
{
    QFile file(path);
    // A named file may be a link; a huge one is no monitor and never read.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) || file.size() > WatchFolder::largestMonitorFile)
        return std::nullopt;
    // One byte more than the limit is asked for, so a file that grew after the size test above
    // shows itself by filling that extra byte.
    const QByteArray bytes = file.read(WatchFolder::largestMonitorFile + 1);
    if (bytes.size() > WatchFolder::largestMonitorFile)
        return std::nullopt;
    // A failed read can hand back fewer bytes or none, which looks just like a short or empty
    // file; the error state tells them apart.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The QString type matters: decode() returns a lazy object that does its work on conversion,
    // so with auto the error test below would run before anything was decoded.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Removes the scratch folder when the run ends, on every path out.
struct ScratchFolder {
    QString path;
    ~ScratchFolder() { QDir(path).removeRecursively(); }
};

} // namespace

namespace CheckCommand {

QString snowflakeNote()
{
    return QStringLiteral("Quenlark brings in the Snowflake CLI's connections the first time the app opens; --check "
                          "does not. Open Quenlark once, then check again.");
}

QString expandedPath(const QString &path)
{
    if (path == u"~")
        return QDir::homePath();
    // mid(1) drops the tilde but keeps the slash, so ~/a.sql becomes the home folder followed by
    // /a.sql. A form such as ~name/a.sql matches neither test.
    if (path.startsWith(u"~/"))
        return QDir::homePath() + path.mid(1);
    return path;
}

CLICommand::Exit run(const std::optional<QString> &path, bool json, const CommandContext &context)
{
    QStringList files;
    QString checked;
    if (path) {
        checked = QFileInfo(expandedPath(*path)).absoluteFilePath();
        files.append(checked);
    } else {
        checked = QFileInfo(context.paths.watches).absoluteFilePath();
        files = WatchFolder::files(context.paths.watches);
    }

    // Said first: a check that finds no connector then reads in its light.
    if (const auto problem = LocalConnectorStore::fileProblemSentence(context.paths.connectorsFile()))
        Terminal::err(*problem);

    ScratchFolder scratch{QDir::tempPath() + QStringLiteral("/quenlark-check-")
                          + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()};
    const QString scratchPath = scratch.path;
    // A process ended by a signal runs no destructors, so the handler needs its own way to remove
    // the folder. The lambda holds a copy of the path and does not depend on the lifetime of
    // scratch.
    CommandSignals::setHandler(
        CommandSignals::interrupting(json, [scratchPath] { QDir(scratchPath).removeRecursively(); }));

    const WatchCheck check(context.registry(),
                           WatchRunner(std::make_shared<WatchStateStore>(scratch.path + QStringLiteral("/state.json"))));
    QList<WatchCheckResult> results;
    for (const QString &file : files) {
        const std::optional<QString> text = readUTF8(file);
        if (!text) {
            // A file the user named must be readable, or the whole run fails here; returning still
            // destroys scratch.
            if (path)
                return Terminal::fail(QStringLiteral("Cannot read ") + file + u'.', json);
            continue;
        }
        // Each file's check has its own time budget.
        const CheckScope scope(std::make_shared<CheckDeadline>(CheckScope::defaultBudget()));
        results.append(check.check(QFileInfo(file).fileName(), *text, QDateTime::currentDateTimeUtc()));
    }

    // With no results the verdict stays true, so a folder without monitor files ends with
    // Exit::ok.
    bool allPassed = true;
    std::optional<QString> note;
    for (const WatchCheckResult &result : results) {
        allPassed = allPassed && result.passed();
        // The first result that fits settles the note, so it appears once however many files lack
        // a Snowflake connector. An existing import marker suppresses it.
        if (!note && result.outcome.outcomeCase == WatchCheckResult::Outcome::Case::connectorMissing
            && result.outcome.provider == u"snowflake" && !QFileInfo::exists(context.paths.snowflakeImportMarker()))
            note = snowflakeNote();
    }

    if (json) {
        JSONValue::Array reports;
        for (const WatchCheckResult &result : results)
            reports.append(CheckReport::from(result).toJSON());
        JSONObject object{{QStringLiteral("ok"), JSONValue::fromBool(allPassed)},
                          {QStringLiteral("checked"), JSONValue::fromString(checked)},
                          {QStringLiteral("results"), JSONValue::fromArray(reports)}};
        if (note)
            object.insert(QStringLiteral("note"), JSONValue::fromString(*note));
        Terminal::json(JSONValue::fromObject(object));
    } else {
        QStringList lines;
        lines.append((path ? QStringLiteral("Watch file: ") : QStringLiteral("Watches: ")) + checked);
        if (results.isEmpty())
            lines.append(QStringLiteral("No .sql files found."));
        for (const WatchCheckResult &result : results) {
            lines.append(humanLine(result));
            if (result.passed()) {
                for (const QString &warning : result.outcome.warnings)
                    lines.append(QStringLiteral("  warning: ") + warning);
            }
        }
        if (note)
            lines.append(QStringLiteral("Note: ") + *note);
        Terminal::out(lines.join(u'\n'));
    }
    return allPassed ? CLICommand::Exit::ok : CLICommand::Exit::failed;
}

} // namespace CheckCommand
