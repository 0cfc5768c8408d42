/*
 * Gives connectors, monitor kinds and providers their shared rules and default behaviour. The
 * central rule is that the text before the first dot of a kind names its provider; matching a
 * connector to a monitor and refusing a foreign monitor both rest on it. The kinds that accept an
 * empty query are kept in one process-wide table, filled through note and read through allowed, so
 * a registry has to be built before the answers mean anything.
 */
#include "Connectors/Connectors.h"

#include <QtCore/QSet>

#include <mutex>

#include "Support/Text.h"
#include "Support/JSONValue.h"
#include "Connectors/WatchDefinition.h"
#include "Connectors/WatchFileError.h"

namespace FormValueChecks {

std::optional<QString> secretProblem(const QString &value, const QString &name)
{
    if (value.isEmpty())
        return QStringLiteral("Paste the ") + name + QStringLiteral(".");
    // The whole value is checked, so a line break picked up at the end while pasting is reported
    // too.
    const QList<char32_t> points = Text::codePoints(value);
    const bool hasBlank = std::any_of(points.begin(), points.end(), [](char32_t c) { return Text::isWhiteSpace(c); });
    if (!hasBlank)
        return std::nullopt;
    // The message uses the last word of the name: "API token" gives "The token cannot contain
    // spaces or line breaks." A name without words is used as it is.
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString word = words.isEmpty() ? name : words.last();
    return QStringLiteral("The ") + word + QStringLiteral(" cannot contain spaces or line breaks.");
}

} // namespace FormValueChecks

size_t qHash(const Choice &choice, size_t seed) noexcept
{
    // Hashing has_value as well keeps a missing detail apart from an empty one.
    return qHashMulti(seed, choice.id, choice.title, choice.detail.value_or(QString()), choice.detail.has_value());
}

QString Connector::id() const
{
    return provider + QLatin1Char('/') + name;
}

bool Connector::isUsedBy(const WatchDefinition &definition) const
{
    if (MonitorKind::providerOfKind(definition.kind) != provider)
        return false;
    // A monitor that names no connection belongs to its provider's default connector.
    if (!definition.connection)
        return isDefault;
    return *definition.connection == name;
}

MonitorKind::Noun MonitorKind::Noun::row()
{
    return {QStringLiteral("row"), QStringLiteral("rows")};
}

QString MonitorKind::Noun::count(qint64 number) const
{
    // Only exactly 1 takes the singular: "1 row", but "0 rows".
    return QString::number(number) + QLatin1Char(' ') + (number == 1 ? one : many);
}

QString MonitorKind::providerOfKind(QStringView kind)
{
    // "a.b.c" gives "a", and a kind without a dot is returned whole.
    const qsizetype dot = kind.indexOf(u'.');
    return (dot < 0 ? kind : kind.left(dot)).toString();
}

JSONValue MonitorKind::Noun::toJSON() const
{
    return JSONValue::fromObject({{QStringLiteral("one"), JSONValue::fromString(one)},
                                  {QStringLiteral("many"), JSONValue::fromString(many)}});
}

MonitorKind::Noun MonitorKind::Noun::decode(const JsonReader &reader)
{
    reader.requireKind(JSONValue::Kind::object, u"an object");
    return {reader.member(u"one").string(), reader.member(u"many").string()};
}

size_t qHash(const MonitorKind::Noun &noun, size_t seed) noexcept
{
    return qHashMulti(seed, noun.one, noun.many);
}

// Hashes a subset of the fields: equal kinds still hash alike.
size_t qHash(const MonitorKind &kind, size_t seed) noexcept
{
    return qHashMulti(seed, kind.provider, kind.id, kind.title, kind.subtitle, kind.rowLine, kind.noun);
}

namespace {

struct EmptyQueryKinds {
    std::mutex mutex;
    QSet<QString> kinds;
};

EmptyQueryKinds &emptyQueryKinds()
{
    // Created on first use, so it is ready however early a caller comes; the mutex guards the set
    // from then on.
    static EmptyQueryKinds table;
    return table;
}

} // namespace

void EmptyQueries::note(const QList<MonitorKind> &kinds)
{
    EmptyQueryKinds &table = emptyQueryKinds();
    std::lock_guard lock(table.mutex);
    // Kinds are added but not taken out, so a noted kind stays allowed after its registry is gone.
    for (const MonitorKind &kind : kinds) {
        if (kind.emptyQueryAllowed)
            table.kinds.insert(kind.id);
    }
}

bool EmptyQueries::allowed(const QString &kind)
{
    EmptyQueryKinds &table = emptyQueryKinds();
    std::lock_guard lock(table.mutex);
    return table.kinds.contains(kind);
}

ConnectorProvider::~ConnectorProvider() = default;

std::optional<FormValues> ConnectorProvider::valuesChoosing(const QString &, const QString &) const
{
    return std::nullopt;
}

QString ConnectorProvider::testNote() const
{
    return QStringLiteral("Signs in and asks who it is. Nothing is saved.");
}

std::optional<QString> ConnectorProvider::queryProblem(const QString &, const QString &) const
{
    return std::nullopt;
}

ConnectorField expiryField(const QString &group)
{
    return ConnectorField(QStringLiteral("expires"), QStringLiteral("Expires on (optional)"), QString(),
                          QStringLiteral("Quenlark reminds you 7 days and 1 day before."),
                          ConnectorField::Kind::date(), false, std::nullopt, group);
}

QList<ConnectorField> ConnectorProvider::formFields() const
{
    QList<ConnectorField> result = fields();
    // Searches from the end for the last secret and puts the expiry date right after it, in the
    // same group: with a secret at index 1 of three fields, the date lands at index 2. The break
    // keeps it to one date field; a form without a secret is unchanged.
    for (qsizetype i = result.size() - 1; i >= 0; --i) {
        if (result[i].kind.type == ConnectorField::Kind::Type::secret) {
            result.insert(i + 1, expiryField(result[i].group));
            break;
        }
    }
    return result;
}

void ConnectorProvider::refuseUnlessOwning(const WatchDefinition &definition) const
{
    // ConnectorRegistry::providerFor can fall back to a provider that does not own the kind, and
    // this check turns such a monitor away.
    if (MonitorKind::providerOfKind(definition.kind) != id())
        throw WatchFileError::unknownKind(definition.kind);
}

ChangeAnnouncing::~ChangeAnnouncing() = default;
StatementExecuting::~StatementExecuting() = default;
SettingsRecoverable::~SettingsRecoverable() = default;
