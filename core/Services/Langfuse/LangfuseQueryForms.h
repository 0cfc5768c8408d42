#pragma once
// The forms of the five Langfuse kinds the editor shows as pickers and
// fields; they read through the kinds' filters and write words back.

#include "Connectors/QueryForms.h"

#include <QtCore/QMap>
#include <QtCore/QSet>
#include <QtCore/QStringList>

namespace LangfuseForms {
// One word per entry of the order: items stripped of white space and commas,
// empty ones dropped; no word for an empty list.
QList<std::optional<QString>> lists(const QMap<QString, QStringList> &lists, const QStringList &order);
} // namespace LangfuseForms

struct LangfuseErrorsForm {
    QString lookback = QStringLiteral("1h");
    QString level = QStringLiteral("error");
    QStringList models, names, traces, environments;
    static std::optional<LangfuseErrorsForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const LangfuseErrorsForm &) const = default;
};

struct LangfuseCostForm {
    QString window = QStringLiteral("24h");
    QString threshold;
    QString per = QStringLiteral("project");
    QStringList models, traces, environments;
    static std::optional<LangfuseCostForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const LangfuseCostForm &) const = default;
};

struct LangfuseLatencyForm {
    QString window = QStringLiteral("1h");
    QString threshold;
    QString per = QStringLiteral("project");
    QString type = QStringLiteral("generation");
    QStringList models, names, traces, environments;
    static std::optional<LangfuseLatencyForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const LangfuseLatencyForm &) const = default;
};

struct LangfuseScoresForm {
    QString score;
    QString threshold;
    QString lookback = QStringLiteral("24h");
    QSet<QString> sources;
    QStringList environments;
    static std::optional<LangfuseScoresForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const LangfuseScoresForm &) const = default;
};

struct LangfuseFeedbackForm {
    QString score = QStringLiteral("user-feedback");
    QStringList values;
    QString lookback = QStringLiteral("24h");
    QStringList environments;
    static std::optional<LangfuseFeedbackForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const LangfuseFeedbackForm &) const = default;
};

static_assert(KeyValueQueryForm<LangfuseErrorsForm>);
static_assert(KeyValueQueryForm<LangfuseCostForm>);
static_assert(KeyValueQueryForm<LangfuseLatencyForm>);
static_assert(KeyValueQueryForm<LangfuseScoresForm>);
static_assert(KeyValueQueryForm<LangfuseFeedbackForm>);
