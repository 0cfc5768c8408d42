/*
 * Builds UTC times on one fixed day, alerts and rows for the alert tests, with defaults so that a
 * test names little beyond what it checks.
 */
#pragma once
#include "Alerts/WatchAlert.h"

#include <QtCore/QTimeZone>

inline QDateTime at(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 3, 5), QTime(hour, minute, second), QTimeZone::utc());
}

/* Passes the entered count twice, so a test that needs another matching count sets it afterwards.
   Each call draws a new id. */
inline WatchAlert makeAlert(const QString &watchID, const QDateTime &detected, qint64 entered = 1,
                            AlertRule rule = AlertRule::newRows(), QList<NewRow> rows = {})
{
    return WatchAlert::make(QUuid::createUuid(), watchID, watchID + QStringLiteral(" name"), detected, rule,
                            entered, entered, std::move(rows), QStringLiteral("postgres.custom-sql"), std::nullopt,
                            std::nullopt);
}

inline NewRow row(const QString &id, const QString &title, QList<NewRow::Field> fields)
{
    return NewRow{id, title, std::move(fields)};
}
