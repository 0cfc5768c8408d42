/*
 * Opens PostgreSQL and MySQL sessions over the shared wire and adds what MySQL needs beyond the
 * base provider: its own refusals of SQL and a rewritten statement. The refusals run in order, and
 * the first one that objects supplies the message. The statement sent to MySQL has its header
 * lines turned into # comments, while the query below them stays untouched.
 */
#include "SQL/SQLServerProviders.h"

#include "SQL/MySQLWire.h"
#include "SQL/PostgresWire.h"
#include "Support/Text.h"
#include "Connectors/WatchDefinition.h"

#include <QtCore/QRegularExpression>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- PostgreSQL

PostgresProvider::PostgresProvider(LocalConnectorStore store, std::shared_ptr<WireConnecting> wire)
    : SQLServerProvider(std::move(store), std::move(wire), u"postgres"_s, u"PostgreSQL"_s)
{
}

std::unique_ptr<SQLServerSession> PostgresProvider::open(const SQLServerLogin &login) const
{
    // A fresh SCRAM nonce for every session, so none is ever reused.
    return PostgresSession::open(login, *wire(), PostgresSession::freshNonce());
}

// ---------------------------------------------------------------- MySQL

MySQLProvider::MySQLProvider(LocalConnectorStore store, std::shared_ptr<WireConnecting> wire)
    : SQLServerProvider(std::move(store), std::move(wire), u"mysql"_s, u"MySQL"_s)
{
}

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
    // The word boundaries let a name such as outfile_log pass, since the underscore counts as a
    // word character. The whole text is searched, so the bare word inside a string literal or a
    // comment is refused too.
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

QString MySQLProvider::commentedHeader(const QString &statement, const QString &body)
{
    // The header is found by length alone, which holds only when the body is the tail of the
    // statement; otherwise the text goes out unchanged. With an empty body the whole statement is
    // header.
    if (!statement.endsWith(body))
        return statement;
    const qsizetype headerEnd = statement.size() - body.size();
    QString out;
    out.reserve(statement.size() + 32);
    bool lineStart = true;
    // For the statement "--every: 5m", a line feed and "SELECT 1", with "SELECT 1" as body,
    // headerEnd is 12: the loop writes "#--every: 5m" and the line feed, then the body follows as
    // it is.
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
