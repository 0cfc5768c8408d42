#include "Connectors/SQLWarehouses.h"

#include "Connectors/SQLCharacters.h"
#include "Connectors/SQLTableReferences.h"
#include "Connectors/WatchDefinition.h"

using namespace Qt::StringLiterals;

QStringList SQLScope::tablesIn(QStringView sql, const std::optional<QString> &database,
                               const std::optional<QString> &schema, const SQLDialect &dialect)
{
    QStringList tables;
    for (const QString &name : SQLTables::referenced(sql))
        tables.append(SQLTables::qualified(name, database, schema, dialect.upperCasesNames));
    return tables;
}

QList<ItemDetailFact> SQLScope::facts(const SQLDialect &dialect) const
{
    QList<ItemDetailFact> facts;
    if (database) {
        QString place = *database;
        if (schema)
            place += u'.' + *schema;
        if (dialect.upperCasesNames)
            place = place.toUpper();
        facts.append(ItemDetailFact{dialect.database, place});
    }
    if (!tables.isEmpty()) {
        QString value = tables.mid(0, 2).join(u", "_s);
        if (tables.size() >= 3)
            value += u" +"_s + QString::number(tables.size() - 2);
        facts.append(ItemDetailFact{tables.size() == 1 ? u"Table"_s : u"Tables"_s, value});
    }
    return facts;
}

QString ResultPages::Mismatch::description() const
{
    return u"expected "_s + QString::number(expected) + u" rows, received "_s + QString::number(received);
}

ResultSet ResultPages::result(const QList<ResultColumn> &columns, std::optional<qint64> expected) const
{
    const qint64 gathered = rows.size();
    const bool truncated = isTruncated || gathered > limit;
    if (!truncated && expected && *expected != gathered)
        throw Mismatch(*expected, gathered);
    const qint64 kept = std::clamp<qint64>(limit, 0, gathered);
    return ResultSet(columns, kept == gathered ? rows : rows.mid(0, kept), truncated);
}

SQLWarehouseProvider::~SQLWarehouseProvider() = default;

std::optional<SQLCost> SQLWarehouseProvider::cost(const SQLPlace &, double) const
{
    return std::nullopt;
}

SQLScope SQLWarehouseProvider::scope(const WatchDefinition &definition) const
{
    const SQLPlace place = defaults(definition.connection);
    SQLScope scope;
    scope.connector = place.connector;
    scope.database = definition.database ? definition.database : place.database;
    scope.schema = definition.schema ? definition.schema : place.schema;
    scope.tables = SQLScope::tablesIn(definition.body, scope.database, scope.schema, dialect());
    return scope;
}

QList<ItemDetailFact> SQLWarehouseProvider::scopeContext(const WatchDefinition &definition) const
{
    return scope(definition).facts(dialect());
}

namespace SQLReadOnly {

static QString writeSentence(const QString &word)
{
    return u"Monitors only read: this SQL uses "_s + word + u". Quote a column of that name in backticks."_s;
}

static QString oneStatementSentence()
{
    return u"Monitors run one statement; remove what follows the ;."_s;
}

static QString firstWordSentence(const QString &word, const QStringList &reads)
{
    QStringList shown = reads;
    const QString last = shown.isEmpty() ? QString() : shown.takeLast();
    const QString choices = shown.isEmpty() ? last : shown.join(u", "_s) + u" or "_s + last;
    return u"Monitors only read: this SQL starts with "_s + word + u". Start it with "_s + choices + u"."_s;
}

std::optional<QString> problem(QStringView sql, const QSet<QString> &writes, Comments comments,
                               const QStringList &reads)
{
    using SQLCharacters::Character;
    const QList<Character> chars = SQLCharacters::split(sql);
    const qsizetype n = chars.size();
    qsizetype wordStart = -1; // start of the current word in `sql`, -1 when empty
    qsizetype wordEnd = 0;
    bool semicolon = false;
    bool begun = false;      // something other than a comment, a space or "(" was met
    QString lastWord;        // the word that ended right before the current character

    auto refusedWord = [&]() -> std::optional<QString> {
        if (wordStart < 0)
            return std::nullopt;
        const QString upper = sql.mid(wordStart, wordEnd - wordStart).toString().toUpper();
        wordStart = -1;
        lastWord = upper;
        if (!begun) {
            begun = true;
            if (!reads.isEmpty() && !reads.contains(upper))
                return firstWordSentence(upper, reads);
        }
        if (writes.contains(upper))
            return writeSentence(upper);
        return std::nullopt;
    };

    qsizetype i = 0;
    while (i < n) {
        const Character &c = chars[i];
        const bool letter = SQLCharacters::isLetter(c.first) || c.is(u'_');
        if (letter || (wordStart >= 0 && SQLCharacters::isNumber(c.first))) {
            if (semicolon)
                return oneStatementSentence();
            if (wordStart < 0)
                wordStart = c.start;
            wordEnd = c.start + c.length;
            ++i;
            continue;
        }
        const bool rightAfterWord = wordStart >= 0;
        lastWord.clear();
        if (auto refused = refusedWord())
            return refused;
        // A quote glued to the word R opens a raw literal on Databricks.
        const bool raw = comments == Comments::databricks && rightAfterWord && lastWord == u"R"_s;

        if (c.is(u'\'') || c.is(u'"') || c.is(u'`')) {
            const char16_t quote = char16_t(c.first);
            if (!begun && !reads.isEmpty()) {
                begun = true;
                return firstWordSentence(sql.mid(c.start, c.length).toString(), reads);
            }
            begun = true;
            const bool backslashEscapes = !raw && (quote != u'`' || comments == Comments::clickhouse);
            ++i;
            while (i < n) {
                const Character &r = chars[i];
                if (backslashEscapes && r.is(u'\\')) {
                    i += 2;
                    continue;
                }
                if (r.is(quote)) {
                    if (quote == u'`' && i + 1 < n && chars[i + 1].is(u'`')) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            if (i > n)
                i = n;
            if (semicolon)
                return oneStatementSentence();
            continue;
        }
        const auto startsLineComment = [&] {
            if (comments == Comments::mysql && c.is(u'#'))
                return 1;
            if (!c.is(u'-') || i + 1 >= n || !chars[i + 1].is(u'-'))
                return 0;
            if (comments == Comments::mysql && i + 2 < n) {
                const char32_t next = chars[i + 2].first;
                if (next != u' ' && next >= 0x20 && next != 0x7F)
                    return 0;
            }
            return 2;
        };
        if (const int opening = startsLineComment()) {
            i += opening;
            while (i < n && !SQLCharacters::isLineFeed(chars[i], sql))
                ++i;
            continue;
        }
        if (c.is(u'/') && i + 1 < n && chars[i + 1].is(u'*')) {
            i += 2;
            while (i < n && !(chars[i].is(u'*') && i + 1 < n && chars[i + 1].is(u'/')))
                ++i;
            i = i < n ? i + 2 : n;
            continue;
        }
        if (c.is(u';')) {
            semicolon = true;
            ++i;
            continue;
        }
        if (semicolon && !SQLCharacters::isWhiteSpace(c.first))
            return oneStatementSentence();
        if (!begun && !reads.isEmpty() && !SQLCharacters::isWhiteSpace(c.first) && !c.is(u'(')) {
            begun = true;
            return firstWordSentence(sql.mid(c.start, c.length).toString(), reads);
        }
        ++i;
    }
    return refusedWord();
}

} // namespace SQLReadOnly

namespace SQLWarehouses {

const QSet<QString> &providerIDs()
{
    static const QSet<QString> ids{u"snowflake"_s, u"databricks"_s, u"postgres"_s, u"mysql"_s, u"clickhouse"_s};
    return ids;
}

const QSet<QString> &otherKindIDs()
{
    static const QSet<QString> ids{
        u"databricks.job-runs"_s,         u"databricks.pipeline-updates"_s, u"databricks.sql-alerts"_s,
        u"clickhouse.failed-queries"_s,   u"clickhouse.long-queries"_s,     u"clickhouse.stuck-mutations"_s,
        u"clickhouse.too-many-parts"_s,   u"clickhouse.replication-lag"_s,  u"clickhouse.disk-space"_s,
    };
    return ids;
}

bool runsSQL(QStringView kind)
{
    const qsizetype dot = kind.indexOf(u'.');
    const QStringView provider = dot < 0 ? kind : kind.left(dot);
    return providerIDs().contains(provider.toString()) && !otherKindIDs().contains(kind.toString());
}

QStringList notApplying(const WatchDefinition &definition, const QString &service, const SQLDialect &dialect,
                        bool takesRole)
{
    QStringList warnings;
    if (definition.warehouse && !dialect.warehouse)
        warnings.append(u"-- warehouse: does not apply to "_s + service + u"; it is ignored."_s);
    if (definition.role && !takesRole)
        warnings.append(u"-- role: does not apply to "_s + service + u"; it is ignored."_s);
    if (definition.schema && !dialect.schema)
        warnings.append(u"-- schema: does not apply to "_s + service + u"; name the database instead."_s);
    return warnings;
}

} // namespace SQLWarehouses
