#pragma once
// The key:value queries of the PostHog insight and exceptions kinds: the
// parameter record both monitors hold, and the two forms the editor shows
// in place of the text.

#include "Connectors/QueryForms.h"
#include "Services/PostHog/PostHogClient.h"

#include <QtCore/QStringList>

#include <optional>

struct PostHogFilters {
    std::optional<QString> insight;
    QString comparison = QStringLiteral("above");
    std::optional<double> threshold;
    qint64 series = 1;
    QString lookback = QStringLiteral("24h");
    QString status = QStringLiteral("active");

    PostHogFilters() = default;
    // PostHogError::unknownKind for a kind other than the insight and
    // exceptions kinds, PostHogError::invalid with the first problem.
    PostHogFilters(const QString &kind, const QString &body);

    static QStringList keys(const QString &kind);
    static const QStringList &lookbacks();
    static const QStringList &statuses();
    // The whole text read as a number in the C locale, with no leading blank;
    // infinities and not-a-number only when `finite` is false.
    static std::optional<double> number(const QString &text, bool finite = true);

    bool operator==(const PostHogFilters &) const = default;
};

struct PostHogInsightForm {
    QString insight;
    QString comparison = QStringLiteral("above");
    QString threshold;
    qint64 series = 1;

    static const QStringList &comparisons();
    static std::optional<PostHogInsightForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const PostHogInsightForm &) const = default;
};

struct PostHogExceptionsForm {
    QString lookback = QStringLiteral("24h");
    QString status = QStringLiteral("active");

    static const QStringList &lookbacks() { return PostHogFilters::lookbacks(); }
    static const QStringList &statuses() { return PostHogFilters::statuses(); }
    static std::optional<PostHogExceptionsForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const PostHogExceptionsForm &) const = default;
};

static_assert(KeyValueQueryForm<PostHogInsightForm>);
static_assert(KeyValueQueryForm<PostHogExceptionsForm>);
