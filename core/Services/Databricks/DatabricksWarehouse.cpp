/*
 * Turns warehouse records and settings into values the connector can use, and remembers warehouses
 * already seen. fromInfo() reads one record of a listing and detail() describes it in a line,
 * while warehouseID() reduces a typed setting to an id. The shared cache keeps records per
 * workspace behind a mutex.
 */
#include "Services/Databricks/DatabricksWarehouse.h"

#include "Connectors/KeyValueFilters.h"
#include "Services/Databricks/DatabricksClient.h"
#include "Support/JSONValue.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

QString DatabricksWarehouse::detail() const
{
    QStringList parts;
    // Parts without a value are skipped, so no stray separators appear. A type of "SERVERLESS" or
    // "serverless" shows as "Serverless".
    if (!type.isEmpty())
        parts.append(type.left(1).toUpper() + type.mid(1).toLower());
    if (size)
        parts.append(*size);
    if (state)
        parts.append(state->toLower());
    // Zero minutes means the warehouse does not stop by itself, which differs from an unset value,
    // where nothing is said.
    if (autoStopMinutes)
        parts.append(*autoStopMinutes == 0 ? u"never stops"_s
                                           : u"stops "_s + QString::number(*autoStopMinutes) + u" min after a query"_s);
    return parts.join(u" \u00B7 "_s);
}

std::optional<DatabricksWarehouse> DatabricksWarehouse::fromInfo(const JSONValue &info)
{
    // Missing and null texts give nullopt, but a member of another type throws, so one malformed
    // record raises an error instead of being skipped.
    const auto text = [&](QStringView key) -> std::optional<QString> {
        const JSONValue *member = info.isObject() ? info.member(key) : nullptr;
        if (!member || member->isNull())
            return std::nullopt;
        if (!member->isString())
            throw HTTPFetchError::unreadable(u"Databricks's answer has an unexpected warehouses."_s + key.toString());
        return member->stringValue();
    };
    const auto id = text(u"id");
    if (!id)
        return std::nullopt;
    DatabricksWarehouse warehouse;
    warehouse.id = *id;
    warehouse.name = text(u"name").value_or(*id);
    const JSONValue *serverless = info.member(u"enable_serverless_compute");
    // The serverless flag wins over warehouse_type. With neither present, the type keeps its
    // default, "classic".
    if (serverless && serverless->isBool() && serverless->boolValue())
        warehouse.type = u"serverless"_s;
    else if (const auto type = text(u"warehouse_type"))
        warehouse.type = type->toLower();
    warehouse.size = text(u"cluster_size");
    warehouse.state = text(u"state");
    if (const JSONValue *minutes = info.member(u"auto_stop_mins"); minutes && minutes->isNumber())
        warehouse.autoStopMinutes = Text::parseInteger(minutes->numberValue());
    return warehouse;
}

std::optional<QString> DatabricksWarehouse::warehouseID(const std::optional<QString> &setting)
{
    const QString text = Text::trimmedWhitespaceAndNewlines(setting.value_or(QString()));
    if (text.isEmpty())
        return std::nullopt;
    QString candidate = text;
    if (text.contains(u'/')) {
        // Empty pieces are skipped, so "/sql/1.0/warehouses/abc1/" still ends in "abc1".
        const QStringList pieces = text.split(u'/', Qt::SkipEmptyParts);
        candidate = pieces.isEmpty() ? QString() : pieces.last();
    }
    // Text with a slash must also contain "/warehouses/"; otherwise the last piece of any path
    // would pass as an id.
    if (!KeyValueFilters::isName(candidate) || (text.contains(u'/') && !text.contains(u"/warehouses/"_s)))
        throw DatabricksError::invalid(
            u"The SQL warehouse is its ID or its HTTP path, like /sql/1.0/warehouses/1234567890abcdef."_s);
    return candidate;
}

DatabricksWarehouseCache &DatabricksWarehouseCache::shared()
{
    static DatabricksWarehouseCache cache;
    return cache;
}

void DatabricksWarehouseCache::remember(const DatabricksWarehouse &warehouse, const QString &workspace)
{
    std::lock_guard lock(m_lock);
    // The workspace is part of the key, so equal ids in two workspaces stay apart. Remembering the
    // same pair again replaces the older record.
    m_warehouses.insert(workspace + u'|' + warehouse.id, warehouse);
}

std::optional<DatabricksWarehouse> DatabricksWarehouseCache::warehouse(const QString &id,
                                                                      const QString &workspace) const
{
    std::lock_guard lock(m_lock);
    const auto found = m_warehouses.constFind(workspace + u'|' + id);
    if (found == m_warehouses.constEnd())
        return std::nullopt;
    // The copy is made while the lock is held, so the caller's record is unaffected by later
    // inserts.
    return *found;
}
