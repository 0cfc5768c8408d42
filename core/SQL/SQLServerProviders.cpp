#include "SQL/SQLServerProviders.h"

#include "Connectors/SQLProviderSettings.h"
#include "SQL/MySQLWire.h"
#include "SQL/PostgresWire.h"
#include "Support/Text.h"
#include "Connectors/WatchDefinition.h"

#include <QtCore/QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

MonitorKind kind(const QString &provider, const QString &kindId, const QString &title, const QString &subtitle,
                 const QString &symbol)
{
    MonitorKind k;
    k.provider = provider;
    k.id = provider + u'.' + kindId;
    k.title = title;
    k.subtitle = subtitle;
    k.symbol = symbol;
    k.noun = MonitorKind::Noun{u"row"_s, u"rows"_s};
    k.defaultAlert = AlertRule::newRows();
    k.defaultInterval = 900;
    k.rowLine = u"#{ORDER_ID} {CUSTOMER}"_s;
    return k;
}

MonitorKind customSQLOf(const QString &provider)
{
    return kind(provider, u"custom-sql"_s, u"Custom SQL"_s,
                u"Monitor your data with SQL, in a read-only transaction."_s,
                u"chevron.left.forwardslash.chevron.right"_s);
}

MonitorKind validationOf(const QString &provider)
{
    return kind(provider, u"validation"_s, u"Validation"_s, u"Find the rows of a table that break a rule."_s,
                u"checkmark.seal"_s);
}

const QString postgresId = u"postgres"_s;
const QString mysqlId = u"mysql"_s;

SQLProviderSettings::WireSettings wireSettings(const QString &id)
{
    return *SQLProviderSettings::wire(id);
}

} // namespace

// ---------------------------------------------------------------- PostgreSQL

PostgresProvider::PostgresProvider(LocalConnectorStore store, std::shared_ptr<WireConnecting> wire)
    : SQLServerProvider(std::move(store), std::move(wire))
{
}

MonitorKind PostgresProvider::customSQLKind() { return customSQLOf(postgresId); }
MonitorKind PostgresProvider::validationKind() { return validationOf(postgresId); }
QString PostgresProvider::id() const { return postgresId; }
QString PostgresProvider::name() const { return u"PostgreSQL"_s; }
QString PostgresProvider::queryLanguage() const { return u"SQL"_s; }
QList<MonitorKind> PostgresProvider::monitorKinds() const { return {customSQLKind(), validationKind()}; }
SQLDialect PostgresProvider::dialect() const { return *SQLProviderSettings::dialect(postgresId); }
int PostgresProvider::defaultPort() const { return wireSettings(postgresId).defaultPort; }
QString PostgresProvider::databaseHint() const { return wireSettings(postgresId).databaseHint; }
QString PostgresProvider::identitySQL() const { return wireSettings(postgresId).identitySQL; }
QString PostgresProvider::tablesSQL() const { return wireSettings(postgresId).tablesSQL; }

std::optional<QString> PostgresProvider::readOnlyProblem(const QString &) const
{
    return std::nullopt;
}

std::unique_ptr<SQLServerSession> PostgresProvider::open(const SQLServerLogin &login) const
{
    // A fresh SCRAM nonce for every session, so none is ever reused.
    return PostgresSession::open(login, *wire(), PostgresSession::freshNonce());
}

// ---------------------------------------------------------------- MySQL

MySQLProvider::MySQLProvider(LocalConnectorStore store, std::shared_ptr<WireConnecting> wire)
    : SQLServerProvider(std::move(store), std::move(wire))
{
}

MonitorKind MySQLProvider::customSQLKind() { return customSQLOf(mysqlId); }
MonitorKind MySQLProvider::validationKind() { return validationOf(mysqlId); }
QString MySQLProvider::id() const { return mysqlId; }
QString MySQLProvider::name() const { return u"MySQL"_s; }
QString MySQLProvider::queryLanguage() const { return u"SQL"_s; }
QList<MonitorKind> MySQLProvider::monitorKinds() const { return {customSQLKind(), validationKind()}; }
SQLDialect MySQLProvider::dialect() const { return *SQLProviderSettings::dialect(mysqlId); }
int MySQLProvider::defaultPort() const { return wireSettings(mysqlId).defaultPort; }
QString MySQLProvider::databaseHint() const { return wireSettings(mysqlId).databaseHint; }
QString MySQLProvider::identitySQL() const { return wireSettings(mysqlId).identitySQL; }
QString MySQLProvider::tablesSQL() const { return wireSettings(mysqlId).tablesSQL; }

const QSet<QString> &MySQLProvider::writes()
{
    static const QSet<QString> words{u"INSERT"_s, u"UPDATE"_s, u"DELETE"_s,   u"REPLACE"_s, u"CREATE"_s,
                                     u"DROP"_s,   u"ALTER"_s,  u"TRUNCATE"_s, u"GRANT"_s,   u"REVOKE"_s,
                                     u"CALL"_s,   u"LOAD"_s,   u"HANDLER"_s};
    return words;
}

std::optional<QString> MySQLProvider::readOnlyProblem(const QString &sql) const
{
    // MySQL runs "/*! ... */" as SQL, and MariaDB also "/*M! ... */".
    if (sql.contains(u"/*!"_s) || sql.contains(u"/*M!"_s))
        return u"Monitors cannot use /*! */ comments, which MySQL runs as SQL."_s;
    static const QRegularExpression files(u"\\b(OUTFILE|DUMPFILE)\\b"_s,
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = files.match(sql);
    if (match.hasMatch()) {
        return u"Monitors only read: this SQL uses "_s + match.captured(1).toUpper()
            + u", which writes a file on the server."_s;
    }
    return SQLReadOnly::problem(sql, writes(), SQLReadOnly::Comments::mysql);
}

std::optional<QString> MySQLProvider::queryProblem(const QString &kind, const QString &query) const
{
    if (MonitorKind::providerOfKind(kind) != mysqlId)
        return std::nullopt;
    return readOnlyProblem(query);
}

QString MySQLProvider::commentedHeader(const QString &statement, const QString &body)
{
    if (!statement.endsWith(body))
        return statement;
    const qsizetype headerEnd = statement.size() - body.size();
    QString out;
    out.reserve(statement.size() + 32);
    bool lineStart = true;
    for (qsizetype i = 0; i < headerEnd; ++i) {
        const QChar c = statement[i];
        if (c == u'\r' && i + 1 < headerEnd && statement[i + 1] == u'\n') {
            out += c; // CR LF stays one break
            continue;
        }
        if (Text::isLineBreak(c.unicode())) {
            // Lines end at line feeds for MySQL: every other break of the
            // file (a lone CR, VT, FF, NEL, the Unicode separators) becomes
            // one, so the comment ends where the file's line does.
            if (lineStart)
                out += u'#';
            out += u'\n';
            lineStart = true;
            continue;
        }
        if (lineStart)
            out += u'#';
        lineStart = false;
        out += c;
    }
    return out + body;
}

QString MySQLProvider::serverStatement(const WatchDefinition &definition) const
{
    return commentedHeader(definition.statement, definition.body);
}

std::unique_ptr<SQLServerSession> MySQLProvider::open(const SQLServerLogin &login) const
{
    return MySQLSession::open(login, *wire());
}
