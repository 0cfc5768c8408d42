/*
 * Supplies the choices and labels that the service field forms show. The allowed words come from
 * the connectors' own lists, looked up by a dotted name, and are paired here with readable text;
 * the number menus start from presets held here and take in the current value. A name that is not
 * known gives an empty list, not an error. Nothing is kept between calls except the constant
 * lookup table in words().
 */
#include "Settings/Editor/ServiceFieldMenus.h"

#include "Settings/Editor/FieldOptions.h"

#include "Services/Datadog/DatadogQueryForms.h"
#include "Services/DbtCloud/DbtCloudMonitors.h"
#include "Services/Langfuse/LangfuseMonitors.h"
#include "Services/NewRelic/NewRelicQueryForms.h"
#include "Services/Supabase/SupabaseMonitors.h"

#include <QtCore/QHash>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using FieldOptions::option;

} // namespace

namespace ServiceMenuRules {

// Only whole days above one are spoken as days: 36 leaves a remainder of 12 and stays "36 hours",
// while 168 / 24 gives "7 days".
QString stripeSpanLabel(qint64 hours)
{
    if (hours % 24 != 0)
        return hours == 1 ? u"1 hour"_s : QString::number(hours) + u" hours"_s;
    // One day is kept in hours. Without this case the division below would give "1 days".
    if (hours == 24)
        return u"24 hours"_s;
    return QString::number(hours / 24) + u" days"_s;
}

QVariantList stripeLookbacks(qint64 current)
{
    // The label function is passed along, so a current value outside the presets, such as 36, is
    // worded by the same rule as they are.
    return FieldOptions::numbers({1, 6, 12, 24, 48, 72, 168, 336, 720}, current, stripeSpanLabel);
}

QString dbtCloudThresholdLabel(qint64 minutes)
{
    // Only whole hours are shortened: 120 becomes "2 h", but 90 leaves 30 over and stays "90 min",
    // so the division never drops minutes.
    if (minutes % 60 == 0)
        return QString::number(minutes / 60) + u" h"_s;
    return QString::number(minutes) + u" min"_s;
}

QVariantList dbtCloudThresholds(qint64 current)
{
    return FieldOptions::numbers({15, 30, 45, 60, 90, 120, 180, 240, 360, 720}, current, dbtCloudThresholdLabel);
}

QStringList words(const QString &name)
{
    // The table is built once, on the first call. It holds functions, not finished lists, so a
    // connector's list is fetched only when its name is asked for.
    static const QHash<QString, std::function<QStringList()>> lists = {
        {u"supabase.services"_s, [] { return SupabaseFilters::allServices(); }},
        {u"supabase.types"_s, [] { return SupabaseFilters::allTypes(); }},
        {u"supabase.levels"_s, [] { return SupabaseFilters::allLevels(); }},
        {u"dbtcloud.statuses"_s, [] { return DbtCloudFilters::runStatusWords(); }},
        {u"dbtcloud.freshness"_s, [] { return DbtCloudFilters::freshnessWords(); }},
        {u"datadog.monitorStates"_s, [] { return DatadogMonitorsForm::allStates(); }},
        {u"datadog.severities"_s, [] { return DatadogIncidentsForm::allSeverities(); }},
        {u"datadog.incidentStates"_s, [] { return DatadogIncidentsForm::allStates(); }},
        {u"newrelic.priorities"_s, [] { return NewRelicIssuesForm::allPriorities(); }},
        {u"newrelic.states"_s, [] { return NewRelicIssuesForm::allStates(); }},
        {u"langfuse.sources"_s, [] { return LangfuseFilters::allSources(); }},
    };
    const auto found = lists.constFind(name);
    return found == lists.cend() ? QStringList() : (*found)();
}

QVariantList options(const QString &name)
{
    const auto itself = [](const QString &word) { return word; };
    if (name == u"dbtcloud.lookbacks"_s)
        return FieldOptions::words(DbtCloudFilters::lookbacks(), itself);
    if (name == u"langfuse.lookbacks"_s)
        return FieldOptions::words(LangfuseFilters::lookbacks(), itself);
    if (name == u"langfuse.windows"_s)
        return FieldOptions::words(LangfuseFilters::windows(), [](const QString &word) {
            // "today" is the one word that does not read well after "Last"; any other window word
            // is appended as it stands.
            return word == u"today"_s ? u"Today"_s : u"Last "_s + word;
        });
    const auto grouping = [](const QString &word) {
        // Shared by the cost and latency menus below. Words other than "project" follow "Each", so
        // they need to be singular nouns.
        return word == u"project"_s ? u"The whole project"_s : u"Each "_s + word;
    };
    if (name == u"langfuse.costGroups"_s)
        return FieldOptions::words(LangfuseFilters::costGroups(), grouping);
    if (name == u"langfuse.latencyGroups"_s)
        return FieldOptions::words(LangfuseFilters::latencyGroups(), grouping);
    if (name == u"langfuse.levels"_s)
        return FieldOptions::words(LangfuseFilters::levels(), [](const QString &word) {
            // Any level other than "error" gets the second label, so a further level in the
            // connector's list would need a case of its own here.
            return word == u"error"_s ? u"Errors"_s : u"Warnings and errors"_s;
        });
    if (name == u"langfuse.types"_s)
        return FieldOptions::words(LangfuseFilters::types(), [](const QString &word) {
            if (word == u"generation"_s)
                return u"Generations"_s;
            if (word == u"span"_s)
                return u"Spans"_s;
            // The fallback for whatever is neither a generation nor a span; a new type would show
            // this label until it has its own case.
            return u"Any observation"_s;
        });
    return {};
}

// The list name matters as well as the word, because the special cases hold for one list each.
// They come first, since the general rule would give "Nodata" and "Api". That rule turns
// "in_progress" into "In progress".
QString chipTitle(const QString &list, const QString &word)
{
    if (list == u"datadog.monitorStates"_s && word == u"nodata"_s)
        return u"No data"_s;
    if (list == u"datadog.severities"_s)
        return word.toUpper();
    if (list == u"langfuse.sources"_s && word == u"api"_s)
        return u"API"_s;
    QString title = word;
    title.replace(u'_', u' ').replace(u'-', u' ');
    // An empty word has no first character to index, so it is returned empty.
    if (!title.isEmpty())
        title[0] = title[0].toUpper();
    return title;
}

} // namespace ServiceMenuRules

#include "moc_ServiceFieldMenus.cpp"
