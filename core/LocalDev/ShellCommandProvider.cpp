/*
 * Offers three kinds of monitor that run a command on this computer, turns its output into alert
 * rows and later describes a saved row. A check goes through run, which parses the command, finds
 * the connector, validates its folder and timeout, resolves the program, starts it and hands the
 * output to the row reader of the kind. The connector form uses the same folder and timeout
 * helpers, so a setting is judged by the same rules when it is entered and when it is used. Column
 * names tie the two ends together: item reads LINE and EXIT_CODE, which the kinds declare as
 * identity columns. Store, runner, environment and home folder are handed over at construction and
 * shared by the methods.
 */
#include "LocalDev/ShellCommandProvider.h"

#include "Connectors/ItemFields.h"
#include "Connectors/Items.h"
#include "LocalDev/ShellCommand.h"
#include "LocalDev/ShellCommandRows.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"
#include "Connectors/WatchDefinition.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcessEnvironment>

#include <algorithm>
#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// jsonRows and exitCode append a sentence to this text, hence their leading space. It is built
// during static initialization, so the kinds must not be asked for by another file's static
// initializers.
const QString hint = u"The program and its arguments, quoted as in a shell. No pipes or redirections, and $VARIABLES, "
                     u"* and # are passed as written: put those in a script and run it. A bare name is looked up in "
                     u"Homebrew, ~/.local/bin and the system folders."_s;

// Sets what the three kinds have in common: the provider, the alert on new rows and the default
// interval. The provider text must equal id(), which queryProblem compares with the provider of a
// kind.
MonitorKind shellKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                      QStringList identity, const QString &placeholder, const QString &queryHint,
                      MonitorKind::Noun noun, const QString &rowLine)
{
    MonitorKind k;
    k.provider = u"shell"_s;
    k.id = id;
    k.title = title;
    k.subtitle = subtitle;
    k.symbol = symbol;
    k.identityColumns = std::move(identity);
    k.queryPlaceholder = placeholder;
    k.queryHint = queryHint;
    k.noun = std::move(noun);
    k.defaultAlert = AlertRule::newRows();
    k.defaultInterval = 300;
    k.rowLine = rowLine;
    return k;
}

// A missing value and one of white space alone count the same, so an emptied form field means the
// default.
bool isBlank(const std::optional<QString> &text)
{
    return !text || Text::trimmedWhitespaceAndNewlines(*text).isEmpty();
}

QMap<QString, QString> processVariables()
{
    QMap<QString, QString> variables;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &key : environment.keys())
        variables.insert(key, environment.value(key));
    return variables;
}

// getpwuid returns memory that a later call may overwrite, so the name is copied at once. A user
// without an account entry gives an empty name.
QString loginName()
{
    if (const passwd *entry = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return {};
}

// Keeps an absent key apart from an empty value; folder and timeout accept the result as it is.
std::optional<QString> setting(const StoredConnector &connector, const QString &key)
{
    const auto found = connector.settings.constFind(key);
    if (found == connector.settings.cend())
        return std::nullopt;
    return *found;
}

std::optional<QString> value(const FormValues &values, const QString &key)
{
    const auto found = values.constFind(key);
    if (found == values.cend())
        return std::nullopt;
    return *found;
}

QString escapedHTML(QString text)
{
    // The ampersand has to go first. Replaced later, it would also hit the entities just written
    // and turn "&lt;" into "&amp;lt;".
    text.replace(u'&', u"&amp;"_s);
    text.replace(u'<', u"&lt;"_s);
    text.replace(u'>', u"&gt;"_s);
    text.replace(u'"', u"&quot;"_s);
    text.replace(u"\r\n"_s, u"\n"_s);
    return text;
}

ItemDetail blankItem()
{
    ItemDetail item;
    item.remoteImages = true;
    item.isLive = true;
    return item;
}

} // namespace

// The fallback environment reads home, and m_home then moves from it. Members are initialized in
// the order of their declaration, so m_home has to stay declared after m_environment. The process
// variables are read only when no environment is given.
ShellProvider::ShellProvider(LocalConnectorStore store, std::shared_ptr<const ShellRunning> runner,
                             std::optional<LoginEnvironment> environment, QString home)
    : m_store(std::move(store)), m_runner(std::move(runner)),
      m_environment(environment ? std::move(*environment) : LoginEnvironment::fallback(processVariables(), home)),
      m_home(std::move(home))
{
}

QString ShellProvider::homeFolder()
{
    return QDir::homePath();
}

MonitorKind ShellProvider::lines()
{
    return shellKind(u"shell.lines"_s, u"Output lines"_s, u"Each new line a command prints is an alert."_s,
                     u"terminal"_s, {u"LINE"_s}, u"/bin/ls ~/Dropbox/Invoices"_s, hint, {u"line"_s, u"lines"_s},
                     u"{LINE}"_s);
}

// Declares no identity column, unlike the other two kinds. item likewise assumes no fixed names
// and picks title and state from the columns it finds.
MonitorKind ShellProvider::jsonRows()
{
    return shellKind(u"shell.json-rows"_s, u"JSON rows"_s,
                     u"A script prints a JSON array; each new object is an alert."_s, u"curlybraces"_s, {},
                     u"~/bin/check-backups --json"_s,
                     hint + u" It prints a JSON array of objects on standard output."_s, {u"row"_s, u"rows"_s},
                     u"{NAME} {STATUS}"_s);
}

// Besides the identity column EXIT_CODE, the row text uses OUTPUT, which item reads for the title
// and the body of an alert.
MonitorKind ShellProvider::exitCode()
{
    return shellKind(u"shell.exit-code"_s, u"Command fails"_s, u"Alert when a command exits with a non-zero status."_s,
                     u"exclamationmark.octagon"_s, {u"EXIT_CODE"_s},
                     u"/usr/bin/curl -fsS --max-time 10 https://example.com/health"_s,
                     hint + u" It alerts once when it starts failing, and again after it has passed."_s,
                     {u"failure"_s, u"failures"_s}, u"Exit {EXIT_CODE}: {OUTPUT}"_s);
}

// Gives the full path to run in, or throws if the text cannot be used. Blank text means the home
// folder, which is returned without a look at the disk; ~/scripts becomes /Users/you/scripts and
// must then exist.
QString ShellProvider::folder(const std::optional<QString> &text, const QString &home)
{
    if (isBlank(text))
        return home;
    QString path = Text::trimmedSpacesAndTabs(*text);
    if (path == u"~")
        path = home;
    else if (path.startsWith(u"~/"))
        path = home + path.mid(1);
    // Tested after "~" is replaced, so this refuses relative paths and forms like ~bob. A relative
    // path would depend on the folder this process happens to run in.
    if (!path.startsWith(u'/'))
        throw ShellError::invalid(u"The folder is a full path, like ~/scripts or /Users/you/scripts."_s);
    // A symbolic link to a folder passes, since isDir follows links.
    if (!QFileInfo(path).isDir())
        throw ShellError::invalid(u"There is no folder at "_s + path + u'.');
    return path;
}

// Blank text means the default. Both ends of the range are allowed; text that is not a whole
// number gets the same message as a number out of range.
qint64 ShellProvider::timeout(const std::optional<QString> &text)
{
    if (isBlank(text))
        return defaultTimeout;
    const std::optional<qint64> seconds = Text::parseInteger(Text::trimmedSpacesAndTabs(*text), true);
    if (!seconds || *seconds < 1 || *seconds > longestTimeout)
        throw ShellError::invalid(u"The timeout is a number of seconds from 1 to "_s + QString::number(longestTimeout)
                                  + u'.');
    return *seconds;
}

QString ShellProvider::display(const QString &path, const QString &home)
{
    if (path == home)
        return u"~"_s;
    // The slash keeps a neighbour with a longer name apart: with the home /Users/you,
    // /Users/you/scripts becomes ~/scripts, but /Users/you2 is left alone.
    if (path.startsWith(home + u'/'))
        return u'~' + path.mid(home.size());
    return path;
}

// Compares the whole word, ignoring case: "FAILED" gives the failed tone, while "failed twice"
// matches nothing and stays neutral.
ItemDetail::Tone ShellProvider::tone(const std::optional<QString> &status)
{
    if (!status)
        return ItemDetail::Tone::neutral;
    const QString word = status->toLower();
    // Static, so the lists are built on the first call and reused. The order of the tests below
    // would matter only if a word stood in two lists.
    static const QStringList failed{u"failed"_s, u"failure"_s, u"error"_s, u"critical"_s, u"down"_s, u"fatal"_s};
    static const QStringList warning{u"warning"_s, u"warn"_s, u"degraded"_s};
    static const QStringList success{u"ok"_s, u"success"_s, u"passed"_s, u"up"_s, u"healthy"_s};
    static const QStringList progress{u"running"_s, u"pending"_s, u"in_progress"_s};
    if (failed.contains(word))
        return ItemDetail::Tone::failed;
    if (warning.contains(word))
        return ItemDetail::Tone::warning;
    if (success.contains(word))
        return ItemDetail::Tone::success;
    if (progress.contains(word))
        return ItemDetail::Tone::progress;
    return ItemDetail::Tone::neutral;
}

// Also the key under which the connectors are looked up in the store, so changing it would lose
// sight of those already saved.
QString ShellProvider::id() const { return u"shell"_s; }
QString ShellProvider::name() const { return u"Shell command"_s; }
QString ShellProvider::queryLanguage() const { return u"Command"_s; }
LocalConnectorStore ShellProvider::store() const { return m_store; }

QList<MonitorKind> ShellProvider::monitorKinds() const
{
    return {lines(), jsonRows(), exitCode()};
}

// The keys "directory" and "timeout" are used again for the stored settings, which draft writes
// and run reads. Renaming one means changing those places and the saved connectors too.
QList<ConnectorField> ShellProvider::fields() const
{
    const auto identifier = ConnectorField::Kind::identifier();
    const QString group = u"Commands"_s;
    return {
        ConnectorField(u"name"_s, u"Connector name"_s, u"mac"_s,
                       u"What monitors call it. Commands run on this computer as you, with your files and keys: only "
                       u"run what you wrote or trust."_s,
                       identifier, true, std::nullopt, group),
        ConnectorField(u"directory"_s, u"Folder"_s, u"~ (your home folder)"_s,
                       u"Optional: where commands run, and where a relative path like ./check.sh starts."_s, identifier,
                       false, std::nullopt, group),
        ConnectorField(u"timeout"_s, u"Timeout"_s, QString::number(defaultTimeout) + u" seconds"_s,
                       u"Optional: seconds, from 1 to "_s + QString::number(longestTimeout)
                           + u". A command still running then is stopped."_s,
                       identifier, false, std::nullopt, group),
    };
}

QList<Connector> ShellProvider::connectors() const
{
    QList<Connector> list;
    for (const StoredConnector &stored : m_store.connectors(id())) {
        Connector connector{id(), stored.name, std::nullopt, stored.isDefault, std::nullopt};
        // The folder may have gone since the connector was saved. Catching the error for each
        // connector keeps that one in the list, marked with a problem, and lets the others
        // through.
        try {
            connector.detail = display(folder(setting(stored, u"directory"_s), m_home), m_home);
        } catch (const ShellError &) {
            connector.detail = QString();
            connector.problem = u"Its folder does not exist."_s;
        }
        list.append(connector);
    }
    return list;
}

// Proposes the last part of the folder's path, so /Users/you/scripts gives "scripts". The home
// folder, a folder that cannot be used and a name the store would refuse all give "mac".
QString ShellProvider::suggestedName(const FormValues &values) const
{
    QString path;
    try {
        path = folder(value(values, u"directory"_s), m_home);
    } catch (const ShellError &) {
        return u"mac"_s;
    }
    // Both sides are cleaned so that a trailing slash or a "." does not make the home folder look
    // like another one.
    if (QDir::cleanPath(path) == QDir::cleanPath(m_home))
        return u"mac"_s;
    // Without cleaning, a path ending in a slash would have an empty file name.
    const QString last = QFileInfo(QDir::cleanPath(path)).fileName();
    // The empty list means that names already in use are not considered here; draft checks against
    // them.
    if (LocalConnectorStore::nameProblem(last, {}))
        return u"mac"_s;
    return last;
}

// Checks the form and builds the connector to save; the first problem found is thrown. Nothing is
// written to the store here.
ConnectorDraft ShellProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    const QString connectorName = Text::trimmedSpacesAndTabs(values.value(u"name"_s));
    if (const std::optional<QString> problem = LocalConnectorStore::nameProblem(connectorName, others))
        throw ShellError::invalid(*problem);
    QMap<QString, QString> settings;
    // A blank field is left out of the settings, so run later finds no value and falls back to the
    // home folder.
    if (const std::optional<QString> directory = value(values, u"directory"_s); !isBlank(directory)) {
        const QString trimmed = Text::trimmedSpacesAndTabs(*directory);
        // Called only for the exception it throws; its result is dropped. The text is stored as
        // typed, so a "~" is replaced anew at each use.
        folder(trimmed, m_home);
        settings.insert(u"directory"_s, trimmed);
    }
    if (const std::optional<QString> seconds = value(values, u"timeout"_s); !isBlank(seconds)) {
        const QString trimmed = Text::trimmedSpacesAndTabs(*seconds);
        // Again called for its check alone. The setting stays text and is parsed when a command
        // runs.
        timeout(trimmed);
        settings.insert(u"timeout"_s, trimmed);
    }
    return ConnectorDraft{StoredConnector{id(), connectorName, settings, false, std::nullopt}, std::nullopt};
}

// Starts no program: it validates folder and timeout and then describes how a command would run.
ConnectorIdentity ShellProvider::test(const FormValues &values) const
{
    const QString path = folder(value(values, u"directory"_s), m_home);
    const qint64 seconds = timeout(value(values, u"timeout"_s));
    // Takes the name commands will see in their environment, and asks the account database only if
    // USER is not set there.
    const QString user = m_environment.variables.contains(u"USER"_s) ? m_environment.variables.value(u"USER"_s)
                                                                     : loginName();
    return ConnectorIdentity{{u"Runs as "_s + user + u" in "_s + display(path, m_home),
                              u"Stopped after "_s + QString::number(seconds) + u" s"_s,
                              u"Programs from "_s + m_environment.variables.value(u"PATH"_s)},
                             std::nullopt};
}

// Each step throws on its own problem, so the order decides which one the user sees first: the
// kind, the command text, the connector, its settings, and then the program file.
QueryAnswer ShellProvider::run(const WatchDefinition &definition, const QString &) const
{
    const QString &kind = definition.kind;
    if (kind != lines().id && kind != jsonRows().id && kind != exitCode().id)
        throw ShellError::unknownKind(kind);
    // Parsing needs neither connector nor disk, so a typing mistake is reported even if the
    // connector is missing as well.
    const ShellCommand command = ShellCommand::parse(definition.body, m_home);
    const std::optional<StoredConnector> connector = m_store.connector(id(), definition.connection);
    if (!connector) {
        QStringList names;
        for (const StoredConnector &stored : m_store.connectors(id()))
            names.append(stored.name);
        throw ShellError::noConnector(definition.connection, names);
    }
    // Settings are validated on every run, not just on saving, because the folder can vanish in
    // between.
    const QString directory = folder(setting(*connector, u"directory"_s), m_home);
    const qint64 seconds = timeout(setting(*connector, u"timeout"_s));
    // The folder has two uses: a relative program path is resolved against it, and the child
    // starts in it.
    const QString program = command.executable(directory, m_environment);
    // Blocks until the command ends or is stopped. A non-zero status comes back as output, which
    // is what lets the exit code kind turn it into a row.
    const ShellOutput output =
        m_runner->run(program, command.arguments, m_environment.variables, directory, double(seconds));

    QueryAnswer answer;
    // The kind was checked at the top, so the last branch can only be the exit code kind. A new
    // kind needs a branch here as well as an entry in that check.
    if (kind == lines().id)
        answer.result = ShellRows::lines(output);
    else if (kind == jsonRows().id)
        answer.result = ShellRows::json(output);
    else
        answer.result = ShellRows::exitCode(output);
    // Output over the size limit makes the runner throw instead of returning a part, so an answer
    // that gets here is built from the whole output.
    answer.isComplete = true;
    return answer;
}

// Collects facts for display and lets no ShellError out: a command that cannot be parsed is shown
// as written, and a folder that cannot be used is left out.
QList<ItemDetailFact> ShellProvider::context(const WatchDefinition &definition) const
{
    QList<ItemDetailFact> facts;
    QString command;
    try {
        command = ShellCommand::parse(definition.body, m_home).summary();
    } catch (const ShellError &) {
        // Joins the lines that are not empty with spaces, so a command of several lines still fits
        // in one fact.
        QStringList parts = Text::splitLines(definition.body);
        parts.removeAll(QString());
        command = parts.join(u' ');
    }
    if (!command.isEmpty())
        facts.append({u"Command"_s, command});
    const std::optional<StoredConnector> connector = m_store.connector(id(), definition.connection);
    try {
        // Without a connector the home folder is shown, the same default that a connector with no
        // folder setting gets.
        const QString path =
            connector ? folder(setting(*connector, u"directory"_s), m_home) : folder(std::nullopt, m_home);
        facts.append({u"Folder"_s, display(path, m_home)});
    } catch (const ShellError &) {
    }
    return facts;
}

// Checks the syntax only and answers with the message instead of throwing. A program that does not
// exist is found out by run. Kinds of other providers get no answer.
std::optional<QString> ShellProvider::queryProblem(const QString &kind, const QString &query) const
{
    if (MonitorKind::providerOfKind(kind) != id())
        return std::nullopt;
    try {
        ShellCommand::parse(query, m_home);
    } catch (const ShellError &error) {
        return error.message();
    }
    return std::nullopt;
}

// Rebuilds the description from the saved columns, without running the command again. Gives
// nothing when the column a kind depends on is missing, which detail turns into an error.
std::optional<ItemDetail> ShellProvider::item(const SavedFieldValues &fields, const QString &kind) const
{
    if (kind == lines().id) {
        const auto line = fields.constFind(u"LINE"_s);
        if (line == fields.cend())
            return std::nullopt;
        ItemDetail item = blankItem();
        item.reference = u"New line"_s;
        item.title = *line;
        return item;
    }
    if (kind == jsonRows().id) {
        if (fields.isEmpty())
            return std::nullopt;
        QStringList names = fields.keys();
        // The sorted order decides which column becomes the title when no known name fits, and the
        // order of the facts.
        std::sort(names.begin(), names.end(),
                  [](const QString &a, const QString &b) { return Text::compareScalars(a, b) < 0; });
        // Finds the first wanted name that has a column with text in it; the order of the
        // candidates counts before that of the columns. With NAME blank and Title "Backup", "name"
        // matches but is passed over, and Title is returned.
        const auto first = [&](const QStringList &candidates) -> std::optional<QString> {
            for (const QString &candidate : candidates) {
                for (const QString &column : std::as_const(names)) {
                    if (column.compare(candidate, Qt::CaseInsensitive) != 0)
                        continue;
                    if (!Text::trimmedWhitespaceAndNewlines(fields.value(column)).isEmpty())
                        return column;
                    break;
                }
            }
            return std::nullopt;
        };
        // value_or evaluates names.first() even when a column was found, so the list must not be
        // empty; the test on fields above makes sure of that.
        const QString titleColumn =
            first({u"name"_s, u"title"_s, u"summary"_s, u"message"_s, u"id"_s}).value_or(names.first());
        const std::optional<QString> stateColumn = first({u"status"_s, u"state"_s, u"level"_s});
        ItemDetail item = blankItem();
        item.reference = u"JSON row"_s;
        item.title = fields.value(titleColumn);
        if (stateColumn)
            item.state = fields.value(*stateColumn);
        item.tone = tone(item.state);
        for (const QString &column : std::as_const(names)) {
            // An empty stateColumn equals no column, so without a state only the title is skipped.
            if (column == titleColumn || column == stateColumn)
                continue;
            const QString cell = fields.value(column);
            if (!Text::trimmedWhitespaceAndNewlines(cell).isEmpty())
                item.facts.append({column, cell});
        }
        return item;
    }
    if (kind == exitCode().id) {
        const auto code = fields.constFind(u"EXIT_CODE"_s);
        if (code == fields.cend())
            return std::nullopt;
        const QString output = fields.value(u"OUTPUT"_s);
        ItemDetail item = blankItem();
        item.reference = u"Command failed"_s;
        item.state = u"Exit "_s + *code;
        item.tone = ItemDetail::Tone::failed;
        item.title = u"Exited with status "_s + *code;
        // The first line with any text replaces the status as title: the output "\ndisk full"
        // gives "disk full". With no such line the title set above stays.
        for (const QString &line : Text::splitLines(output)) {
            if (!line.isEmpty()) {
                item.title = line;
                break;
            }
        }
        // The output can hold any characters. Unescaped, a "<" in it would be read as markup
        // instead of being shown.
        if (!output.isEmpty())
            item.bodyHTML = u"<pre>"_s + escapedHTML(output) + u"</pre>"_s;
        return item;
    }
    return std::nullopt;
}

// Like item, but for callers that need an answer: finding nothing is an error here. The last
// parameter is not used.
ItemDetail ShellProvider::detail(const SavedFieldValues &fields, const QString &kind,
                                 const std::optional<QString> &) const
{
    if (std::optional<ItemDetail> found = item(fields, kind))
        return *found;
    // Also reached for a kind that item does not know, not only for a row without the columns.
    throw ShellError::invalid(u"This alert's row has none of the columns its kind reads."_s);
}
