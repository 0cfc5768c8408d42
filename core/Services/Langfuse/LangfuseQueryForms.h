/*
 * Holds each form as a struct of plain values with a form() table that ties its fields to query
 * keys. read() fills the struct from a query, and the table describes how the fields go back into
 * words. Thresholds are kept as typed text and pass through a function that builds the whole word
 * or none. The assertions at the end check every struct against KeyValueQueryForm at compile time.
 */
#pragma once
// The forms of the five Langfuse kinds the editor shows as pickers and
// fields; they read through the kinds' filters and write words back.

#include "Connectors/DeclaredForms.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>

// Every Langfuse list is one word of comma-separated items.
#define QUENLARK_LANGFUSE_LIST(NAME, KEY) DeclaredForms::list(u"" #NAME, u"" KEY, &F::NAME)

// A fresh form starts with 1h, error and empty lists. read() sets all six members by position, so
// a new member needs its value added there at the same place.
struct LangfuseErrorsForm {
    QString lookback = QStringLiteral("1h");
    QString level = QStringLiteral("error");
    QStringList models, names, traces, environments;

    // The alias F is required by the list macro, which expands to &F::NAME. The macro also makes
    // the field's name from the member's, while the query key is given separately: the member
    // models is tied to the key "model".
    static auto form()
    {
        using F = LangfuseErrorsForm;
        namespace D = DeclaredForms;
        return D::fields(D::raw(u"lookback", u"lookback", &F::lookback),
                         D::rawUnlessDefault(u"level", u"level", &F::level), QUENLARK_LANGFUSE_LIST(models, "model"),
                         QUENLARK_LANGFUSE_LIST(names, "name"), QUENLARK_LANGFUSE_LIST(traces, "trace"),
                         QUENLARK_LANGFUSE_LIST(environments, "environment"));
    }
    static LangfuseErrorsForm read(const QString &query);
    QUENLARK_DECLARED_FORM(LangfuseErrorsForm);
};

struct LangfuseCostForm {
    QString window = QStringLiteral("24h");
    // Text and not a number, so the field can be empty or hold input that does not read as a
    // number yet.
    QString threshold;
    QString per = QStringLiteral("project");
    QStringList models, traces, environments;

    static auto form()
    {
        using F = LangfuseCostForm;
        namespace D = DeclaredForms;
        // The threshold has no query key in this table, because aboveWords returns the word with
        // its "above:" prefix already on it.
        return D::fields(D::raw(u"window", u"window", &F::window), D::written(u"threshold", &F::threshold, &aboveWords),
                         D::rawUnlessDefault(u"per", u"per", &F::per), QUENLARK_LANGFUSE_LIST(models, "model"),
                         QUENLARK_LANGFUSE_LIST(traces, "trace"), QUENLARK_LANGFUSE_LIST(environments, "environment"));
    }
    // "above:12.5" when the threshold reads as a number of dollars.
    static QStringList aboveWords(const QString &threshold);
    static LangfuseCostForm read(const QString &query);
    QUENLARK_DECLARED_FORM(LangfuseCostForm);
};

struct LangfuseLatencyForm {
    QString window = QStringLiteral("1h");
    QString threshold;
    QString per = QStringLiteral("project");
    QString type = QStringLiteral("generation");
    QStringList models, names, traces, environments;

    static auto form()
    {
        using F = LangfuseLatencyForm;
        namespace D = DeclaredForms;
        return D::fields(D::raw(u"window", u"window", &F::window), D::written(u"threshold", &F::threshold, &aboveWords),
                         D::rawUnlessDefault(u"per", u"per", &F::per), D::rawUnlessDefault(u"type", u"type", &F::type),
                         QUENLARK_LANGFUSE_LIST(models, "model"), QUENLARK_LANGFUSE_LIST(names, "name"),
                         QUENLARK_LANGFUSE_LIST(traces, "trace"), QUENLARK_LANGFUSE_LIST(environments, "environment"));
    }
    // Dollar signs are not stripped here as they are for cost; only the spaces and tabs around the
    // number are.
    static QStringList aboveWords(const QString &threshold);
    static LangfuseLatencyForm read(const QString &query);
    QUENLARK_DECLARED_FORM(LangfuseLatencyForm);
};

struct LangfuseScoresForm {
    QString score;
    QString threshold;
    QString lookback = QStringLiteral("24h");
    // A set holds each source once and in no order, so nothing may depend on the order in which
    // sources were picked.
    QSet<QString> sources;
    QStringList environments;

    // Comes from LangfuseFilters, so the form offers the same list of sources that the filters
    // define.
    static const QStringList &allSources();
    static auto form()
    {
        using F = LangfuseScoresForm;
        namespace D = DeclaredForms;
        return D::fields(D::word(u"score", &F::score), D::written(u"threshold", &F::threshold, &belowWords),
                         D::raw(u"lookback", u"lookback", &F::lookback),
                         D::set(u"sources", u"source", &F::sources, &F::allSources),
                         // Environments are cleaned as every other list: a space or a comma
                         // typed inside one would otherwise split the word or the list.
                         QUENLARK_LANGFUSE_LIST(environments, "environment"));
    }
    // Scores are watched for falling too low, so the word is "below:" where cost and latency use
    // "above:"; a typed 0.5 gives below:0.5.
    static QStringList belowWords(const QString &threshold);
    static LangfuseScoresForm read(const QString &query);
    QUENLARK_DECLARED_FORM(LangfuseScoresForm);
};

// Feedback is narrowed by a list of values under the key "value" and has no threshold. The score
// name starts filled in, unlike in the scores form, where it starts empty.
struct LangfuseFeedbackForm {
    QString score = QStringLiteral("user-feedback");
    QStringList values;
    QString lookback = QStringLiteral("24h");
    QStringList environments;

    static auto form()
    {
        using F = LangfuseFeedbackForm;
        namespace D = DeclaredForms;
        return D::fields(D::word(u"score", &F::score), QUENLARK_LANGFUSE_LIST(values, "value"),
                         D::raw(u"lookback", u"lookback", &F::lookback),
                         QUENLARK_LANGFUSE_LIST(environments, "environment"));
    }
    static LangfuseFeedbackForm read(const QString &query);
    QUENLARK_DECLARED_FORM(LangfuseFeedbackForm);
};

#undef QUENLARK_LANGFUSE_LIST

// A struct that no longer meets what the editor needs from a form stops the build here.
static_assert(KeyValueQueryForm<LangfuseErrorsForm>);
static_assert(KeyValueQueryForm<LangfuseCostForm>);
static_assert(KeyValueQueryForm<LangfuseLatencyForm>);
static_assert(KeyValueQueryForm<LangfuseScoresForm>);
static_assert(KeyValueQueryForm<LangfuseFeedbackForm>);
