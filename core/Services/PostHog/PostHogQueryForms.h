#pragma once
// The key:value queries of the PostHog insight and exceptions kinds: the
// parameter record both monitors hold, and the two forms the editor shows
// in place of the text.

#include "Connectors/DeclaredForms.h"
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
    static auto form()
    {
        using F = PostHogInsightForm;
        namespace D = DeclaredForms;
        return D::fields(D::word(u"insight", &F::insight), D::shown(u"comparison", &F::comparison),
                         D::shown(u"threshold", &F::threshold), D::also<F>(&thresholdWords),
                         D::edited(D::written(u"series", &F::series, &seriesWords), &seriesText, &seriesOf));
    }
    // "above:10" when the threshold is a number; "series:2" from the second series on.
    static QStringList thresholdWords(const PostHogInsightForm &form);
    static QStringList seriesWords(const qint64 &series);
    // The editor types the series as text; what is no number is the first series.
    static QVariant seriesText(const qint64 &series);
    static qint64 seriesOf(const QVariant &text);
    static PostHogInsightForm read(const QString &query);
    QUENLARK_DECLARED_FORM(PostHogInsightForm);
};

struct PostHogExceptionsForm {
    QString lookback = QStringLiteral("24h");
    QString status = QStringLiteral("active");

    static const QStringList &lookbacks() { return PostHogFilters::lookbacks(); }
    static const QStringList &statuses() { return PostHogFilters::statuses(); }
    static auto form()
    {
        using F = PostHogExceptionsForm;
        namespace D = DeclaredForms;
        return D::fields(D::written(u"lookback", &F::lookback,
                                    +[](const QString &lookback) { return QStringList{QStringLiteral("lookback:") + lookback}; }),
                         D::written(u"status", &F::status, +[](const QString &status) {
                             return status == QStringLiteral("active") ? QStringList()
                                                                       : QStringList{QStringLiteral("status:") + status};
                         }));
    }
    static PostHogExceptionsForm read(const QString &query);
    QUENLARK_DECLARED_FORM(PostHogExceptionsForm);
};

static_assert(KeyValueQueryForm<PostHogInsightForm>);
static_assert(KeyValueQueryForm<PostHogExceptionsForm>);
