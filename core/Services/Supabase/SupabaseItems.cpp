/*
 * Turns saved alert rows of the Supabase monitors into item details, in two ways. problem and lint
 * work from the row alone and give nothing when its key fields are missing; liveProblem and
 * liveLint ask Supabase again through the client and mark the item live. Both ways share headline,
 * tone and the file-local helpers, so a status is worded alike in either. The fields read here are
 * the column names that SupabaseHealth and SupabaseAdvisors put in their results, so the two sides
 * have to change together.
 */
#include "Services/Supabase/SupabaseItems.h"

#include "Services/Supabase/SupabaseProvider.h"

#include <QtCore/QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// Underscores and hyphens become spaces and the first letter is raised; the rest keeps its case,
// so "unused_index" gives "Unused index".
QString supabaseInWords(const QString &word)
{
    QString text = word;
    text.replace(u'_', u' ').replace(u'-', u' ');
    // Indexing into an empty string is out of range, so an empty word is returned as it is.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

std::optional<QString> supabaseState(const std::optional<QString> &status)
{
    if (!status)
        return std::nullopt;
    if (*status == u"INACTIVE"_s)
        return u"Paused"_s;
    return SupabaseNames::words(*status);
}

// Case is folded for the comparison, so "warn" and "WARN" agree. A level outside the three keeps
// its own wording and a neutral tone.
std::pair<std::optional<QString>, ItemDetail::Tone> supabaseLevel(const std::optional<QString> &level)
{
    using Tone = ItemDetail::Tone;
    if (!level)
        return {std::nullopt, Tone::neutral};
    const QString upper = level->toUpper();
    if (upper == u"ERROR"_s)
        return {u"Error"_s, Tone::failed};
    if (upper == u"WARN"_s)
        return {u"Warning"_s, Tone::warning};
    if (upper == u"INFO"_s)
        return {u"Info"_s, Tone::neutral};
    return {supabaseInWords(*level), Tone::neutral};
}

void supabaseFact(ItemDetail &item, const QString &label, const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        item.facts.append({label, *value});
}

} // namespace

QString SupabaseItems::headline(const std::optional<QString> &service, const std::optional<QString> &status)
{
    const QString name = SupabaseProvider::serviceName(service.value_or(u"project"_s));
    if (!status)
        return name + u" problem"_s;
    if (*status == u"UNHEALTHY"_s)
        return name + u" unhealthy"_s;
    if (*status == u"INACTIVE"_s)
        return name + u" paused"_s;
    return name + u' ' + SupabaseNames::words(*status).toLower();
}

// Statuses that are not listed end as failed: UNHEALTHY, ACTIVE_UNHEALTHY and INIT_FAILED land
// there, as does a status this code does not know.
ItemDetail::Tone SupabaseItems::tone(const std::optional<QString> &status)
{
    using Tone = ItemDetail::Tone;
    if (!status)
        return Tone::failed;
    const QString &s = *status;
    if (s == u"INACTIVE"_s || s == u"PAUSING"_s || s == u"GOING_DOWN"_s)
        return Tone::warning;
    for (const QString &word : {u"COMING_UP"_s, u"RESTORING"_s, u"RESTARTING"_s, u"UPGRADING"_s, u"RESIZING"_s}) {
        if (s == word)
            return Tone::progress;
    }
    if (s == u"ACTIVE_HEALTHY"_s)
        return Tone::success;
    return Tone::failed;
}

std::optional<ItemDetail> SupabaseItems::problem(const SavedFields &row)
{
    const auto service = row[u"SERVICE"_s];
    const auto status = row[u"STATUS"_s];
    // One of the two is enough: headline words a missing service as the project and a missing
    // status as "problem".
    if (!service && !status)
        return std::nullopt;
    ItemDetail item;
    item.reference = row[u"PROJECT"_s].value_or(row[u"REF"_s].value_or(u"Project"_s));
    item.title = headline(service, status);
    item.state = supabaseState(status);
    item.tone = tone(status);
    item.url = WebLink::url(row[u"URL"_s]);
    supabaseFact(item, u"Detail"_s, row[u"DETAIL"_s]);
    item.remoteImages = true;
    return item;
}

std::optional<ItemDetail> SupabaseItems::lint(const SavedFields &row)
{
    const auto key = row[u"CACHE_KEY"_s];
    const auto title = row[u"TITLE"_s];
    if (!key && !title)
        return std::nullopt;
    ItemDetail item;
    const auto [state, shade] = supabaseLevel(row[u"LEVEL"_s]);
    item.state = state;
    item.tone = shade;
    item.reference = row[u"ENTITY"_s].value_or(u"Project"_s);
    const auto name = row[u"LINT"_s];
    // Falls from the saved title to the lint's name in words, then to a fixed word when the row
    // has its cache key alone.
    item.title = title.value_or(name ? supabaseInWords(*name) : u"Lint"_s);
    item.url = WebLink::url(row[u"URL"_s]);
    item.date = row.date(u"OBSERVED"_s, QTimeZone::systemTimeZone());
    supabaseFact(item, u"Detail"_s, row[u"DETAIL"_s]);
    if (const auto type = row[u"TYPE"_s])
        item.glance.append(supabaseInWords(*type));
    item.remoteImages = true;
    return item;
}

ItemDetail SupabaseItems::liveProblem(const SavedFields &row, const SupabaseClient &client)
{
    // A failure of this request is not caught here and ends the detail, unlike a failed services
    // request below.
    const auto project = client.get<SupabaseProjectRecord>(QString());
    QList<SupabaseService> services;
    if (SupabaseHealth::isUp(project.status)) {
        try {
            // Asks for all known services, pooler included, whatever the monitor's query watched,
            // so that the row's own service can be found among them.
            services = client.get<QList<SupabaseService>>(
                u"health"_s, {{u"services"_s, SupabaseFilters::allServices().join(u',')}});
        } catch (const HTTPFetchError &) {
            // An answer that failed leaves the detail without its services;
            // a transfer that was cancelled or timed out ends it (URLError).
        } catch (const SupabaseError &) {
        }
    }
    const QString service = row[u"SERVICE"_s].value_or(u"project"_s);
    std::optional<QString> current;
    if (service == u"project"_s) {
        current = project.status;
    } else {
        for (const SupabaseService &each : services) {
            if (each.name == service) {
                current = each.status;
                break;
            }
        }
    }
    // An empty current compares unequal, so a service whose status could not be read does not
    // count as recovered.
    const bool recovered = current == u"ACTIVE_HEALTHY"_s;
    ItemDetail item;
    supabaseFact(item, u"Project status"_s, supabaseState(project.status));
    supabaseFact(item, u"Region"_s, project.region);
    supabaseFact(item, u"Postgres"_s, project.database ? project.database->version : std::nullopt);
    if (!recovered)
        supabaseFact(item, u"Detail"_s, row[u"DETAIL"_s]);
    item.reference = project.name.value_or(client.project());
    // The title keeps the saved status while the state tells the present one: "Database unhealthy"
    // can stand beside "Recovered".
    item.title = headline(service, row[u"STATUS"_s]);
    if (recovered) {
        item.state = u"Recovered"_s;
        item.tone = ItemDetail::Tone::success;
    } else {
        // Falls back to the saved status when the present one is unknown. Take a db row saved as
        // UNHEALTHY whose project is now paused: the services were not asked, so the state still
        // comes from the row, while the "Project status" fact says Paused.
        const auto status = current ? current : row[u"STATUS"_s];
        item.state = supabaseState(status);
        item.tone = tone(status);
    }
    item.url = WebLink::url(SupabaseProject::page(client.project()));
    if (!services.isEmpty()) {
        QStringList lines{u"<h4>Services now</h4>"_s, u"<table>"_s,
                          u"<tr><th>Service</th><th>Status</th><th>Error</th></tr>"_s};
        // Names, statuses and errors come from the answer and go into HTML, so they are escaped
        // first.
        for (const SupabaseService &each : services)
            lines.append(u"<tr><td>"_s + PlainText::escaped(SupabaseProvider::serviceName(each.name)) + u"</td><td>"_s
                         + PlainText::escaped(each.status ? SupabaseNames::words(*each.status) : QString())
                         + u"</td><td>"_s + PlainText::escaped(each.error.value_or(QString())) + u"</td></tr>"_s);
        lines.append(u"</table>"_s);
        item.bodyHTML = lines.join(u'\n');
    }
    item.remoteImages = true;
    item.isLive = true;
    return item;
}

ItemDetail SupabaseItems::liveLint(const QString &type, const SavedFields &row, const SupabaseClient &client)
{
    struct Page : Wire::Record<Page> {
        QList<SupabaseLint> lints;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"lints", &Page::lints)); }
    };
    const Page page = client.get<Page>(u"advisors/"_s + type);
    const auto key = row[u"CACHE_KEY"_s];
    ItemDetail item;
    item.url = WebLink::url(row[u"URL"_s]);
    item.glance.append(supabaseInWords(type));
    item.remoteImages = true;
    item.isLive = true;
    for (const SupabaseLint &lint : page.lints) {
        // Has to use the same fallback as SupabaseAdvisors::row, which saves the lint's name as
        // CACHE_KEY when the answer has no key; otherwise a lint that is still there would be
        // shown as fixed.
        if (lint.cacheKey.value_or(lint.name) != key)
            continue;
        item.reference = (lint.metadata ? lint.metadata->entity() : std::nullopt).value_or(u"Project"_s);
        item.title = lint.title.value_or(supabaseInWords(lint.name));
        const auto [state, shade] = supabaseLevel(lint.level);
        item.state = state;
        item.tone = shade;
        if (const auto fix = WebLink::url(lint.remediation))
            item.links.append({u"How to fix"_s, *fix, u"wrench.and.screwdriver"_s});
        item.date = ISOTime::date(lint.observedAt);
        supabaseFact(item, u"Lint"_s, lint.name);
        supabaseFact(item, u"Kind"_s, lint.metadata ? lint.metadata->type : std::nullopt);
        QStringList body;
        for (const auto &text : {lint.description, lint.detail}) {
            if (text)
                body.append(u"<p>"_s + PlainText::escaped(*text) + u"</p>"_s);
        }
        if (!body.isEmpty())
            item.bodyHTML = body.join(u'\n');
        return item;
    }
    // No lint in the fresh page has the saved key, so the item is rebuilt from the row and marked
    // fixed. An exception from get leaves the method earlier, so a failed request is not taken for
    // a fix.
    item.reference = row[u"ENTITY"_s].value_or(u"Project"_s);
    item.title = row[u"TITLE"_s].value_or(u"Lint"_s);
    item.state = u"Fixed"_s;
    item.tone = ItemDetail::Tone::success;
    supabaseFact(item, u"Detail"_s, row[u"DETAIL"_s]);
    return item;
}
