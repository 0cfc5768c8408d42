#pragma once
// Small records shared by the SQL connectors and the connector model.

#include "Support/AccessToken.h"

#include <QtCore/QString>

#include <optional>

// What a SQL provider's forms call its objects and what a check costs.
struct SQLDialect {
    std::optional<QString> warehouse;
    QString database;
    std::optional<QString> schema;
    bool upperCasesNames = false;
    QString costNote;

    bool operator==(const SQLDialect &) const = default;
};
