/*
 * Turns Snowflake form values, stored connectors and the command-line tool's connections into
 * statements handed to an executor. Form values pass through one validating step, whose result is
 * either kept as a draft or tried out with a small statement. A stored connector takes another
 * path: its settings and secret are read from the store, resolved to an endpoint and token, and
 * sent with the monitor's own overrides. The executor and the command-line source may both be
 * null: without the first no statement runs, without the second nothing is offered for import.
 */
#include "SQL/SnowflakeProvider.h"

#include "Connectors/SQLProviderSettings.h"
#include "Support/StoredFile.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"
#include "Connectors/WatchDefinition.h"

#include <QtCore/QFileInfo>

namespace {

// The key for store lookups, monitor kinds and the dialect alike. Connectors already saved are
// looked up by this text, so it has to stay as it is.
const QString kProvider = QStringLiteral("snowflake");

// A check wakes the warehouse: how often is the engine's default, not the
// SQL servers' quarter hour.
MonitorKind snowflakeSQLKind(MonitorKind kind)
{
    kind.defaultInterval.reset();
    return kind;
}

bool hasWhiteSpace(QStringView text)
{
    // The loop has no increment because codePointAt moves i past the code point it reads, one or
    // two UTF-16 units.
    for (qsizetype i = 0; i < text.size();) {
        if (Text::isWhiteSpace(Text::codePointAt(text, i)))
            return true;
    }
    return false;
}

// Writes the import marker. Failures are ignored: the worst outcome is an
// import tried again at the next start.
void writeMarker(const QString &marker, const QString &text)
{
    try {
        // The folder has to exist before the atomic write can put a file in it.
        StoredFile::makePrivateFolders(QFileInfo(marker).absolutePath());
        StoredFile::writeAtomically(marker, text.toUtf8());
    } catch (const std::exception &) {
    }
}

} // namespace

// The monitor kinds are built as arguments to the base class, before m_executor and m_cli are
// initialised, so the functions supplying them must not depend on this object's members. The store
// goes to the base and is reached through store() from then on.
SnowflakeProvider::SnowflakeProvider(LocalConnectorStore store, std::shared_ptr<StatementExecuting> executor,
                                     std::shared_ptr<const SnowflakeCLI> cli)
    : SQLConnectorProvider(std::move(store), {.id = kProvider,
                                              .name = QStringLiteral("Snowflake"),
                                              .customSQL = customSQLKind(),
                                              .validation = validationKind(),
                                              .takesRole = true}),
      m_executor(std::move(executor)), m_cli(std::move(cli))
{
}

MonitorKind SnowflakeProvider::customSQLKind()
{
    return snowflakeSQLKind(WarehouseKinds::customSQL(kProvider, QStringLiteral("Monitor your data with flexible SQL.")));
}

MonitorKind SnowflakeProvider::validationKind() { return snowflakeSQLKind(WarehouseKinds::validation(kProvider)); }
// Needs a dialect registered under kProvider, since the lookup's result is dereferenced at once.
SQLDialect SnowflakeProvider::snowflakeDialect() { return *SQLProviderSettings::dialect(kProvider); }

// The settings that may be copied between a form and a connector. The token and the connector name
// are left out on purpose: read carries the token apart from the settings, so adding it here would
// put it among them. The list is built on the first call and the reference stays valid afterwards.
const QStringList &SnowflakeProvider::settingsKeys()
{
    static const QStringList keys = {
        QStringLiteral("account"), QStringLiteral("host"),      QStringLiteral("port"),
        QStringLiteral("protocol"), QStringLiteral("user"),     QStringLiteral("role"),
        QStringLiteral("warehouse"), QStringLiteral("database"), QStringLiteral("schema"),
    };
    return keys;
}

// The null check happens at the time of use, so that listing connectors, filling the form and
// drafting still work without a statement runner. Both test and runSQL go through here and throw a
// configuration error instead of dereferencing null.
const StatementExecuting &SnowflakeProvider::executor() const
{
    if (!m_executor)
        throw MessageError(QStringLiteral("Snowflake statements cannot run here: no statement runner was set up."),
                           CheckErrorCategory::configuration);
    return *m_executor;
}

QList<ConnectorField> SnowflakeProvider::fields() const
{
    using Kind = ConnectorField::Kind;
    const QString account = QStringLiteral("Account");
    const QString access = QStringLiteral("Access");
    QList<ConnectorField> result;

    if (m_cli) {
        const QList<StoredConnector> stored = store().connectors(kProvider);
        // Names are compared without regard to case, so a stored "Dev" hides the tool's "dev" from
        // the import list.
        auto isStored = [&stored](const QString &name) {
            for (const StoredConnector &c : stored) {
                if (c.name.compare(name, Qt::CaseInsensitive) == 0)
                    return true;
            }
            return false;
        };
        QList<Choice> choices;
        QStringList withoutToken;
        // Kept apart from choices because the field also appears when no new connection has a
        // token. With "dev" stored and a new "prod" without a token, choices is empty, yet the
        // hint still tells the user why "prod" cannot be imported.
        bool anyNew = false;
        for (const SnowflakeCLI::Connection &c : m_cli->connections()) {
            if (isStored(c.name))
                continue;
            anyNew = true;
            if (c.token)
                choices.append(Choice{c.name, c.name, c.detail});
            else
                withoutToken.append(c.name);
        }
        if (anyNew) {
            QString hint = QStringLiteral("Fills this form from ") + m_cli->displayPath()
                + QStringLiteral(", token included. Nothing there is changed.");
            if (!withoutToken.isEmpty())
                hint += QStringLiteral(" Cannot be imported (single sign-on, key pair or no token): ")
                    + withoutToken.join(QStringLiteral(", ")) + u'.';
            result.append(ConnectorField(QStringLiteral("import"), QStringLiteral("Import from Snowflake CLI"),
                                         QStringLiteral("None: type them below"), hint, Kind::choice(choices), false,
                                         std::nullopt, account));
        }
    }

    // The keys host, port and protocol have no field here, though read accepts them. They can come
    // with an imported or a stored connection.
    result.append(ConnectorField(QStringLiteral("account"), QStringLiteral("Account identifier"),
                                 QStringLiteral("myorg-myaccount"),
                                 QStringLiteral("orgname-accountname, as in your Snowsight address: "
                                                "https://app.snowflake.com/orgname/accountname."),
                                 Kind::identifier(), true, std::nullopt, account));
    result.append(ConnectorField(QStringLiteral("user"), QStringLiteral("User"), QStringLiteral("JDOE"), std::nullopt,
                                 Kind::text(), true, std::nullopt, account));
    result.append(ConnectorField(QStringLiteral("name"), QStringLiteral("Connector name"),
                                 QStringLiteral("myorg_myaccount"), QStringLiteral("What monitors call it."),
                                 Kind::identifier(), true, std::nullopt, account));
    result.append(ConnectorField(QStringLiteral("token"), QStringLiteral("Programmatic access token"),
                                 QStringLiteral("Paste the token"),
                                 QStringLiteral("In Snowsight: Governance & security \u203a Users & roles \u203a your "
                                                "user \u203a Generate new token. Snowflake shows it only once."),
                                 Kind::secret(), true, std::nullopt, access));
    result.append(ConnectorField(QStringLiteral("role"), QStringLiteral("Role"), QStringLiteral("ANALYST"),
                                 QStringLiteral("The one role the token is restricted to."), Kind::text(), true,
                                 std::nullopt, access));
    result.append(ConnectorField(QStringLiteral("warehouse"), QStringLiteral("Warehouse"), QStringLiteral("COMPUTE_WH"),
                                 QStringLiteral("Where monitors run. An XS one keeps checks cheap."), Kind::text(), true,
                                 std::nullopt, access));
    result.append(ConnectorField(QStringLiteral("database"), QStringLiteral("Database"), QStringLiteral("Optional"),
                                 QStringLiteral("Where unqualified table names resolve."), Kind::text(), false,
                                 std::nullopt, access));
    result.append(ConnectorField(QStringLiteral("schema"), QStringLiteral("Schema"), QStringLiteral("Optional"),
                                 std::nullopt, Kind::text(), false, std::nullopt, access));
    return result;
}

// Lists a connector even when its settings are unusable, with the reason in problem, so one bad
// entry does not hide the others. The secret is not read here, so a missing token does not show up
// as a problem.
QList<Connector> SnowflakeProvider::connectors() const
{
    QList<Connector> result;
    for (const StoredConnector &stored : store().connectors(kProvider)) {
        const SnowflakeConnection connection = SnowflakeConnection::fromSettings(stored.name, stored.settings);
        Connector c;
        c.provider = kProvider;
        c.name = stored.name;
        c.detail = connection.host ? connection.host : connection.account;
        c.isDefault = stored.isDefault;
        try {
            // Called for its exception alone; the endpoint it returns is dropped.
            ConnectionResolver::endpoint(connection);
        } catch (const ConnectionError &error) {
            c.problem = error.message();
        }
        result.append(std::move(c));
    }
    return result;
}

QString SnowflakeProvider::suggestedName(const FormValues &values) const
{
    QString account = ConnectionResolver::bareHost(values.value(QStringLiteral("account")));
    const QString suffix = QString::fromUtf16(ConnectionResolver::accountHostSuffix);
    if (account.endsWith(suffix))
        account.chop(suffix.size());
    QString name;
    bool keptLast = false;
    for (qsizetype i = 0; i < account.size();) {
        const qsizetype start = i;
        const char32_t c = Text::codePointAt(account, i);
        // A combining mark stays with the letter it belongs to.
        const bool isMark = QChar::isMark(c) && keptLast;
        if (QChar::isLetterOrNumber(c) || isMark) {
            // Copies the original slice, not c, because a code point beyond U+FFFF takes two
            // UTF-16 units.
            name += QStringView(account).mid(start, i - start);
            keptLast = true;
        } else {
            // Each replaced code point gives its own underscore, so "a--b" becomes "a__b".
            // Clearing keptLast makes a combining mark that follows a replaced character an
            // underscore as well.
            name += u'_';
            keptLast = false;
        }
    }
    // Strips underscores from both ends: "_acme_" becomes "acme". When there is nothing else,
    // begin meets end and the result is empty.
    qsizetype begin = 0, end = name.size();
    while (begin < end && name[begin] == u'_')
        ++begin;
    while (end > begin && name[end - 1] == u'_')
        --end;
    return name.mid(begin, end - begin);
}

// Answers the choice made in the import field with the values to fill in. Any other field, an
// unknown name or a connection without a token gives nothing.
std::optional<FormValues> SnowflakeProvider::valuesChoosing(const QString &value, const QString &fieldId) const
{
    if (fieldId != u"import" || !m_cli)
        return std::nullopt;
    for (const SnowflakeCLI::Connection &c : m_cli->connections()) {
        if (c.name != value)
            continue;
        if (!c.token)
            return std::nullopt;
        FormValues values;
        // Keys the connection lacks are inserted too, as empty strings, so that values left from
        // an earlier choice can be overwritten and two connections do not get mixed.
        for (const QString &key : settingsKeys())
            values.insert(key, c.settings.value(key));
        values.insert(QStringLiteral("name"), c.name);
        values.insert(QStringLiteral("token"), c.token->secret);
        return values;
    }
    return std::nullopt;
}

std::optional<FormValues> SnowflakeProvider::valuesOf(const QString &connectorName) const
{
    for (const StoredConnector &stored : store().connectors(kProvider)) {
        if (stored.name != connectorName)
            continue;
        // Starts from the raw settings and lays the form's version over them; where both have a
        // key, the form's value wins.
        FormValues values = stored.settings;
        const QMap<QString, QString> form = stored.formValues();
        for (auto it = form.cbegin(); it != form.cend(); ++it)
            values.insert(it.key(), it.value());
        return values;
    }
    return std::nullopt;
}

// The validation shared by draft and test, throwing ConnectionError at the first problem found.
// The connector name is not checked here, so a connection can be tested before it has one; draft
// checks it.
SnowflakeProvider::FormConnection SnowflakeProvider::read(const FormValues &raw) const
{
    FormValues values;
    for (auto it = raw.cbegin(); it != raw.cend(); ++it) {
        const QString trimmed = Text::trimmedWhitespaceAndNewlines(it.value());
        // Blank values are dropped, so the contains checks below also mean "not empty".
        if (!trimmed.isEmpty())
            values.insert(it.key(), trimmed);
    }
    if (!values.contains(QStringLiteral("account")) && !values.contains(QStringLiteral("host")))
        throw ConnectionError::invalid(QStringLiteral("Enter the account identifier."));
    if (!values.contains(QStringLiteral("user")))
        throw ConnectionError::invalid(QStringLiteral("Enter the Snowflake user the token belongs to."));
    const QString token = values.value(QStringLiteral("token"));
    if (token.isEmpty())
        throw ConnectionError::invalid(QStringLiteral("Paste the programmatic access token."));
    // The ends are already trimmed, so this catches white space inside the token: a pasted
    // trailing line break is accepted, "abc def" is refused.
    if (hasWhiteSpace(token))
        throw ConnectionError::invalid(QStringLiteral("The token cannot contain spaces or line breaks."));

    QMap<QString, QString> settings;
    for (const QString &key : settingsKeys()) {
        if (values.contains(key))
            settings.insert(key, values.value(key));
    }
    const SnowflakeConnection connection =
        SnowflakeConnection::fromSettings(values.value(QStringLiteral("name")), settings);
    // Run for its exceptions, so that a host that makes no address is refused before anything is
    // kept or sent.
    ConnectionResolver::endpoint(connection);
    return {connection, token};
}

// Stores nothing itself. The token travels in the draft's secret, apart from the settings, and the
// settings come from the parsed connection, not from the raw form text.
ConnectorDraft SnowflakeProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    const FormConnection form = read(values);
    if (auto problem = LocalConnectorStore::nameProblem(form.connection.name, others))
        throw ConnectionError::invalid(*problem);
    ConnectorDraft draft;
    draft.connector.provider = kProvider;
    draft.connector.name = form.connection.name;
    draft.connector.settings = form.connection.settings();
    draft.secret = form.token;
    return draft;
}

// Tries the typed values against the account without needing a stored connector. A failure in
// read, in resolving or in the executor reaches the caller as an exception.
ConnectorIdentity SnowflakeProvider::test(const FormValues &values) const
{
    const FormConnection form = read(values);
    StatementRequest request;
    request.connection = ConnectionResolver::resolved(form.connection, form.token);
    request.statement = QStringLiteral("SELECT CURRENT_USER() AS USER_NAME, CURRENT_ROLE() AS ROLE_NAME, "
                                       "CURRENT_WAREHOUSE() AS WAREHOUSE_NAME");
    // The request's own database and schema stay unset, as the statement names no table.
    request.warehouse = form.connection.warehouse;
    request.role = form.connection.role;
    request.queryTag = QStringLiteral("quenlark:connection-test");
    request.timeoutSeconds = 120;
    const ResultSet result = executor().execute(request);

    ConnectorIdentity identity;
    if (!result.rows.isEmpty()) {
        const ResultRow &row = result.rows.first();
        // Takes the smallest of the three sizes so that a short reply is not read past its end:
        // three columns but a row of two cells gives 2.
        const qsizetype count = std::min<qsizetype>({3, result.columns.size(), row.size()});
        for (qsizetype i = 0; i < count; ++i) {
            // Null cells are skipped, so a session without a role yields user and warehouse. A
            // position in the summary therefore does not tell which value it holds. A reply
            // without rows leaves the summary empty and is no error.
            if (row[i])
                identity.summary.append(*row[i]);
        }
    }
    return identity;
}

QueryAnswer SnowflakeProvider::runSQL(const WatchDefinition &definition, const QString &queryTag) const
{
    const StoredConnector stored = connectorNamed(definition.connection);
    // Settings and secret are read from the store on every run, so a changed token is used by the
    // next statement.
    const ResolvedConnection connection = ConnectionResolver::resolved(
        SnowflakeConnection::fromSettings(stored.name, stored.settings), store().secret(stored));
    StatementRequest request;
    request.connection = connection;
    request.statement = definition.statement;
    // Each of these four falls back on its own: a definition that sets just a role still takes
    // warehouse, database and schema from the connector. The test is for presence, not for
    // content.
    request.warehouse = definition.warehouse ? definition.warehouse : connection.warehouse;
    request.role = definition.role ? definition.role : connection.role;
    request.database = definition.database ? definition.database : connection.database;
    request.schema = definition.schema ? definition.schema : connection.schema;
    request.queryTag = queryTag;
    // Has no fallback in the connector; without one in the definition the request carries no time
    // zone.
    request.timeZone = definition.queryTimeZone;
    request.timeoutSeconds = 120;

    QueryAnswer answer;
    answer.result = executor().execute(request);
    // These warnings come from resolving the connection, not from running the statement.
    answer.warnings = connection.warnings;
    answer.isComplete = true;
    return answer;
}

// Copies the tool's connections into an empty store, at most until the marker exists. Returns
// nothing when no import was attempted, otherwise the names imported and those skipped with their
// reasons.
std::optional<SnowflakeImport> SnowflakeProvider::importOnce(const QString &marker) const
{
    if (!m_cli || QFileInfo::exists(marker))
        return std::nullopt;
    // The marker is written here too, so that deleting these connectors later does not bring on an
    // import. It also covers an import whose own marker could not be written: the next call finds
    // the store filled and stops here.
    if (!store().connectors(kProvider).isEmpty()) {
        writeMarker(marker, QStringLiteral("Quenlark already kept Snowflake connectors.\n"));
        return std::nullopt;
    }
    SnowflakeImport result;
    for (const SnowflakeCLI::Connection &c : m_cli->connections()) {
        if (!c.token) {
            result.skipped.append(c.name + QStringLiteral(": ") + c.problem.value_or(QStringLiteral("no token")));
            continue;
        }
        StoredConnector stored;
        stored.provider = kProvider;
        stored.name = c.name;
        stored.settings = c.settings;
        // Caught per connection, so one that the store refuses is listed as skipped and the rest
        // are still tried.
        try {
            store().add(stored, c.token->secret);
            result.imported.append(c.name);
        } catch (const std::exception &error) {
            result.skipped.append(c.name + QStringLiteral(": ") + errorMessage(error));
        }
    }
    // One success is enough for the marker: with one imported and two skipped, the two are not
    // tried again. With none imported no marker is written, and a later call tries all of them
    // again.
    if (!result.imported.isEmpty())
        writeMarker(marker, QStringLiteral("Imported from ") + m_cli->displayPath() + QStringLiteral(": ")
                                + result.imported.join(QStringLiteral(", ")) + QStringLiteral(".\n"));
    return result;
}
