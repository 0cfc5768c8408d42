#pragma once
// What the Databricks connector knows of SQL warehouses: the record with
// its one-line description, the process-wide cache of warehouses already
// seen (the cost note reads it), and the rule that turns a warehouse
// setting (an id or an HTTP path) into an id.

#include <QtCore/QHash>
#include <QtCore/QString>

#include <mutex>
#include <optional>

class JSONValue;

struct DatabricksWarehouse {
    QString id;
    QString name;
    QString type = QStringLiteral("classic");
    std::optional<QString> size;
    std::optional<qint64> autoStopMinutes;
    std::optional<QString> state;

    bool operator==(const DatabricksWarehouse &) const = default;

    // "Serverless · 2X-Small · running · stops 10 min after a query"
    QString detail() const;
    // One warehouse of a listing; none without an id.
    static std::optional<DatabricksWarehouse> fromInfo(const JSONValue &info);
    // The id of a warehouse setting (an id or ".../warehouses/<id>"); none
    // when it is blank; DatabricksError::invalid when it is neither.
    static std::optional<QString> warehouseID(const std::optional<QString> &setting);
};

class DatabricksWarehouseCache {
public:
    static DatabricksWarehouseCache &shared();

    void remember(const DatabricksWarehouse &warehouse, const QString &workspace);
    std::optional<DatabricksWarehouse> warehouse(const QString &id, const QString &workspace) const;

private:
    mutable std::mutex m_lock;
    QHash<QString, DatabricksWarehouse> m_warehouses;
};
