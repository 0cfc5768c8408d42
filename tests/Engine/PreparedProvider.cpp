/*
 * Answers each run by calling one stored function, and builds the kinds, tables and parsed
 * monitors that the engine tests share. A fixed answer is wrapped into that same function type, so
 * run() has a single path: note the query tag, then call the function. A test therefore has to
 * prepare an answer before its first run. The form and connector operations throw, so a test that
 * reaches one by mistake fails visibly.
 */
#include "PreparedProvider.h"

#include <gtest/gtest.h>

PreparedProvider::PreparedProvider(QString id, QString name, QList<MonitorKind> kinds, QList<Connector> connectors)
    : m_id(std::move(id)), m_name(std::move(name)), m_kinds(std::move(kinds)), m_connectors(std::move(connectors))
{
}

void PreparedProvider::answer(const QueryAnswer &prepared)
{
    m_answer = [prepared](const WatchDefinition &) { return prepared; };
}

void PreparedProvider::answer(Answer answer)
{
    m_answer = std::move(answer);
}

void PreparedProvider::add(const FormValues &) const
{
    throw MessageError(QStringLiteral("This test provider keeps no connectors."));
}

void PreparedProvider::update(const QString &, const FormValues &) const
{
    throw MessageError(QStringLiteral("This test provider keeps no connectors."));
}

void PreparedProvider::remove(const QString &) const
{
    throw MessageError(QStringLiteral("This test provider keeps no connectors."));
}

ConnectorIdentity PreparedProvider::test(const FormValues &) const
{
    throw MessageError(QStringLiteral("This test provider signs in nowhere."));
}

QueryAnswer PreparedProvider::run(const WatchDefinition &definition, const QString &queryTag) const
{
    // Noted before anything can throw, so a failed run leaves its tag too, and an empty list
    // proves that the provider was never asked. The list is mutable because run() is const.
    tags.append(queryTag);
    if (!m_answer)
        throw MessageError(QStringLiteral("No answer was prepared."));
    return m_answer(definition);
}

MonitorKind testKind(const QString &provider, const QString &name, QStringList identityColumns)
{
    MonitorKind kind;
    kind.provider = provider;
    kind.id = provider + QLatin1Char('.') + name;
    kind.title = name;
    kind.identityColumns = std::move(identityColumns);
    kind.noun = {QStringLiteral("order"), QStringLiteral("orders")};
    return kind;
}

ResultSet table(const QStringList &columns, const QList<QStringList> &rows, bool truncated)
{
    ResultSet result;
    for (const QString &column : columns)
        result.columns.append(ResultColumn(column, QStringLiteral("text")));
    for (const QStringList &row : rows) {
        // The text "<null>" becomes a cell without a value. A row shorter than the columns stays
        // short, which lets tests cover missing cells.
        ResultRow cells;
        for (const QString &cell : row)
            cells.append(cell == QLatin1String("<null>") ? ResultCell() : ResultCell(cell));
        result.rows.append(cells);
    }
    result.isTruncated = truncated;
    return result;
}

WatchDefinition parsed(const QString &text, const QString &id)
{
    WatchFileResult result = WatchFileParser::parse(id, text, QTimeZone::utc());
    if (const auto *error = std::get_if<WatchFileError>(&result)) {
        ADD_FAILURE() << "monitor file does not parse: " << error->message().toStdString();
        return {};
    }
    return std::get<WatchDefinition>(result);
}
