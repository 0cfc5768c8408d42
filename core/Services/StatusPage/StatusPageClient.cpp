#include "Services/StatusPage/StatusPageClient.h"

#include "Connectors/ItemFields.h"
#include "REST/KindQueries.h"
#include "Support/Text.h"
#include "Support/Times.h"
#include "Transports/WebAccess.h"

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- services and address

const QList<StatusPageService> &StatusPageService::catalog()
{
    static const QList<StatusPageService> list{
        {u"1password"_s, u"1Password"_s, u"status.1password.com"_s},
        {u"airtable"_s, u"Airtable"_s, u"status.airtable.com"_s},
        {u"akamai"_s, u"Akamai"_s, u"www.akamaistatus.com"_s},
        {u"anthropic"_s, u"Anthropic (Claude)"_s, u"status.anthropic.com"_s},
        {u"asana"_s, u"Asana"_s, u"status.asana.com"_s},
        {u"bitbucket"_s, u"Bitbucket"_s, u"bitbucket.status.atlassian.com"_s},
        {u"box"_s, u"Box"_s, u"status.box.com"_s},
        {u"circleci"_s, u"CircleCI"_s, u"status.circleci.com"_s},
        {u"clerk"_s, u"Clerk"_s, u"status.clerk.com"_s},
        {u"cloudflare"_s, u"Cloudflare"_s, u"www.cloudflarestatus.com"_s},
        {u"confluence"_s, u"Confluence"_s, u"confluence.status.atlassian.com"_s},
        {u"cursor"_s, u"Cursor"_s, u"status.cursor.com"_s},
        {u"datadog"_s, u"Datadog (US1)"_s, u"status.datadoghq.com"_s},
        {u"digitalocean"_s, u"DigitalOcean"_s, u"status.digitalocean.com"_s},
        {u"discord"_s, u"Discord"_s, u"discordstatus.com"_s},
        {u"dropbox"_s, u"Dropbox"_s, u"status.dropbox.com"_s},
        {u"elastic"_s, u"Elastic Cloud"_s, u"status.elastic.co"_s},
        {u"expo"_s, u"Expo"_s, u"status.expo.dev"_s},
        {u"figma"_s, u"Figma"_s, u"status.figma.com"_s},
        {u"flyio"_s, u"Fly.io"_s, u"status.flyio.net"_s},
        {u"github"_s, u"GitHub"_s, u"www.githubstatus.com"_s},
        {u"grafana"_s, u"Grafana Cloud"_s, u"status.grafana.com"_s},
        {u"hashicorp"_s, u"HashiCorp"_s, u"status.hashicorp.com"_s},
        {u"hubspot"_s, u"HubSpot"_s, u"status.hubspot.com"_s},
        {u"jira"_s, u"Jira"_s, u"jira-software.status.atlassian.com"_s},
        {u"launchdarkly"_s, u"LaunchDarkly"_s, u"status.launchdarkly.com"_s},
        {u"linear"_s, u"Linear"_s, u"linearstatus.com"_s},
        {u"mailgun"_s, u"Mailgun"_s, u"status.mailgun.com"_s},
        {u"mongodb"_s, u"MongoDB Cloud"_s, u"status.mongodb.com"_s},
        {u"netlify"_s, u"Netlify"_s, u"www.netlifystatus.com"_s},
        {u"newrelic"_s, u"New Relic"_s, u"status.newrelic.com"_s},
        {u"notion"_s, u"Notion"_s, u"www.notion-status.com"_s},
        {u"npm"_s, u"npm"_s, u"status.npmjs.org"_s},
        {u"openai"_s, u"OpenAI"_s, u"status.openai.com"_s},
        {u"planetscale"_s, u"PlanetScale"_s, u"www.planetscalestatus.com"_s},
        {u"postman"_s, u"Postman"_s, u"status.postman.com"_s},
        {u"reddit"_s, u"Reddit"_s, u"www.redditstatus.com"_s},
        {u"render"_s, u"Render"_s, u"status.render.com"_s},
        {u"resend"_s, u"Resend"_s, u"resend-status.com"_s},
        {u"segment"_s, u"Segment"_s, u"status.segment.com"_s},
        {u"sentry"_s, u"Sentry"_s, u"status.sentry.io"_s},
        {u"shopify"_s, u"Shopify"_s, u"www.shopifystatus.com"_s},
        {u"snowflake"_s, u"Snowflake"_s, u"status.snowflake.com"_s},
        {u"supabase"_s, u"Supabase"_s, u"status.supabase.com"_s},
        {u"twilio"_s, u"Twilio"_s, u"status.twilio.com"_s},
        {u"twitch"_s, u"Twitch"_s, u"status.twitch.com"_s},
        {u"vercel"_s, u"Vercel"_s, u"www.vercel-status.com"_s},
        {u"zapier"_s, u"Zapier"_s, u"status.zapier.com"_s},
        {u"zoom"_s, u"Zoom"_s, u"status.zoom.us"_s},
    };
    return list;
}

std::optional<StatusPageService> StatusPageService::named(const QString &text)
{
    const QString id = text.toLower();
    for (const StatusPageService &service : catalog()) {
        if (service.id == id)
            return service;
    }
    return std::nullopt;
}

StatusPageAddress StatusPageAddress::from(const QString &raw)
{
    const QString text = Text::trimmedSpacesAndTabs(raw);
    if (const auto service = StatusPageService::named(text))
        return StatusPageAddress{QUrl(u"https://"_s + service->host), service};
    if (!text.contains(u'.') && !text.contains(u':'))
        throw WebError::invalid(u"page:"_s + text + u" is not a listed service or an address: write a host like "_s
                                + StatusPageNames::exampleHost() + u", or pick one of the listed services."_s);
    const QString written = text.contains(u"://"_s) ? text : u"https://"_s + text;
    const QUrl url = WebAddress::url(written);
    if (url.hasQuery() || url.hasFragment())
        throw WebError::invalid(u"Give the status page's own address, like "_s + StatusPageNames::exampleHost()
                                + u", without ? or #."_s);
    QString whole = QString::fromUtf8(url.toEncoded());
    if (whole.endsWith(u'/'))
        whole.chop(1);
    StatusPageAddress address{QUrl(whole, QUrl::StrictMode), std::nullopt};
    if (url.path().size() <= 1) {
        const QString host = url.host().toLower();
        for (const StatusPageService &service : StatusPageService::catalog()) {
            if (service.host == host) {
                address.service = service;
                break;
            }
        }
    }
    return address;
}

QUrl StatusPageAddress::api(const QString &document) const
{
    return QUrl(baseText() + u"/api/v2/"_s + document + u".json"_s, QUrl::StrictMode);
}

// ---------------------------------------------------------------- the documents

HTTPReply StatusPageDocuments::get(const QString &document, const StatusPageAddress &page, const WebClient &client)
{
    const QUrl url = page.api(document);
    const HTTPReply reply = client.fetch(url, u"application/json"_s);
    client.check(reply, url);
    return reply;
}

void StatusPageDocuments::notStatuspage(const QString &document, const StatusPageAddress &page)
{
    throw WebError::unreadable(WebAddress::display(page.base), u"this is not a Statuspage status page (its "_s + document
                                                                  + u".json is not Statuspage JSON)"_s);
}

std::optional<StatusPageSummary::Update> StatusPageSummary::Incident::latest() const
{
    if (!incidentUpdates || incidentUpdates->isEmpty())
        return std::nullopt;
    // An update without a readable time counts as the distant past.
    const Update *best = &incidentUpdates->first();
    std::optional<QDateTime> bestTime = ISOTime::date(best->createdAt);
    for (qsizetype i = 1; i < incidentUpdates->size(); ++i) {
        const std::optional<QDateTime> at = ISOTime::date(incidentUpdates->at(i).createdAt);
        if (at && (!bestTime || *at > *bestTime)) {
            best = &incidentUpdates->at(i);
            bestTime = at;
        }
    }
    return *best;
}

// ---------------------------------------------------------------- words

QString StatusPageWords::readable(QString text)
{
    text.replace(u'_', u' ').replace(u'-', u' ');
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

const QStringList &StatusPageWords::levels()
{
    static const QStringList list{u"minor"_s, u"major"_s, u"critical"_s};
    return list;
}

StatusPageWords::Word StatusPageWords::component(const std::optional<QString> &status)
{
    using Tone = ItemDetail::Tone;
    if (!status)
        return {u"Unknown"_s, Tone::neutral};
    if (*status == u"operational"_s)
        return {u"Operational"_s, Tone::success};
    if (*status == u"degraded_performance"_s)
        return {u"Degraded performance"_s, Tone::warning};
    if (*status == u"partial_outage"_s)
        return {u"Partial outage"_s, Tone::warning};
    if (*status == u"major_outage"_s)
        return {u"Major outage"_s, Tone::failed};
    if (*status == u"under_maintenance"_s)
        return {u"Under maintenance"_s, Tone::progress};
    return {readable(*status), Tone::neutral};
}

StatusPageWords::Word StatusPageWords::incident(const std::optional<QString> &status)
{
    using Tone = ItemDetail::Tone;
    if (!status)
        return {u"Open"_s, Tone::open};
    const QString &s = *status;
    if (s == u"resolved"_s || s == u"completed"_s || s == u"postmortem"_s)
        return {readable(s), Tone::success};
    if (s == u"monitoring"_s)
        return {u"Monitoring"_s, Tone::progress};
    if (s == u"identified"_s)
        return {u"Identified"_s, Tone::warning};
    if (s == u"investigating"_s)
        return {u"Investigating"_s, Tone::failed};
    if (s == u"scheduled"_s || s == u"in_progress"_s || s == u"verifying"_s)
        return {readable(s), Tone::progress};
    return {readable(s), Tone::neutral};
}

StatusPageWords::Word StatusPageWords::indicator(const std::optional<QString> &indicator)
{
    using Tone = ItemDetail::Tone;
    if (!indicator)
        return {u"Unknown"_s, Tone::neutral};
    const QString &s = *indicator;
    if (s == u"none"_s)
        return {u"Operational"_s, Tone::success};
    if (s == u"minor"_s)
        return {u"Minor"_s, Tone::warning};
    if (s == u"major"_s)
        return {u"Major"_s, Tone::failed};
    if (s == u"critical"_s)
        return {u"Critical"_s, Tone::failed};
    if (s == u"maintenance"_s)
        return {u"Maintenance"_s, Tone::progress};
    return {readable(s), Tone::neutral};
}

std::optional<QString> StatusPageWords::impact(const std::optional<QString> &impact)
{
    if (!impact)
        return std::nullopt;
    const QString lower = impact->toLower();
    if (lower == u"minor"_s || lower == u"major"_s || lower == u"critical"_s)
        return readable(*impact) + u" impact"_s;
    return std::nullopt;
}

int StatusPageWords::rank(const std::optional<QString> &level)
{
    if (!level)
        return 0;
    const qsizetype at = levels().indexOf(level->toLower());
    return at < 0 ? 0 : int(at) + 1;
}

// ---------------------------------------------------------------- the query

const StatusPageKindWords &StatusPageKindWords::incidents()
{
    static const StatusPageKindWords words{.kind = u"statuspage.incidents"_s,
                                           .keys = {u"page"_s, u"impact"_s},
                                           .flags = {u"-updates"_s},
                                           .levelKey = u"impact"_s};
    return words;
}

const StatusPageKindWords &StatusPageKindWords::components()
{
    static const StatusPageKindWords words{.kind = u"statuspage.components"_s,
                                           .keys = {u"page"_s, u"component"_s},
                                           .repeatable = {u"component"_s},
                                           .flags = {u"-maintenance"_s}};
    return words;
}

const StatusPageKindWords &StatusPageKindWords::status()
{
    static const StatusPageKindWords words{
        .kind = u"statuspage.status"_s, .keys = {u"page"_s, u"level"_s}, .levelKey = u"level"_s};
    return words;
}

const StatusPageKindWords &StatusPageKindWords::of(const QString &kind)
{
    return KindQueries::of<WebError>({&incidents(), &components(), &status()}, kind);
}

KeyValueFilters StatusPageQuery::filters(const StatusPageKindWords &kind, const QString &body)
{
    QStringList lines;
    for (const QString &line : Text::splitLines(body)) {
        if (!line.isEmpty())
            lines.append(line);
    }
    return KeyValueFilters::parse<WebError>(lines.join(u' '), kind.keys, kind.repeatable, kind.flags, u"page:github"_s);
}

std::optional<QString> StatusPageQuery::levelOf(const KeyValueFilters &filters, const QString &key)
{
    const auto value = filters.first(key);
    if (!value)
        return std::nullopt;
    const QString lower = value->toLower();
    if (StatusPageWords::levels().contains(lower))
        return lower;
    throw WebError::invalid(key + u':' + lower + u" is not one of "_s + KeyValueFilters::list(StatusPageWords::levels())
                            + u"."_s);
}

StatusPageQuery::StatusPageQuery(const QString &kind, const QString &body)
    : StatusPageQuery(StatusPageKindWords::of(kind), body)
{
}

StatusPageQuery::StatusPageQuery(const StatusPageKindWords &kind, const QString &body)
{
    const KeyValueFilters words = filters(kind, body);
    if (!kind.levelKey.isEmpty())
        level = StatusPageQuery::levelOf(words, kind.levelKey);
    const auto pageText = words.first(u"page"_s);
    if (!pageText)
        throw WebError::invalid(u"Say which status page: page:github, or page:"_s + StatusPageNames::exampleHost()
                                + u"."_s);
    page = StatusPageAddress::from(*pageText);
    updates = !words.flags.contains(u"-updates"_s);
    maintenance = !words.flags.contains(u"-maintenance"_s);
    components = words.values.value(u"component"_s);
    for (const QString &id : components) {
        bool fine = !id.isEmpty() && id != u"."_s && id != u".."_s;
        for (const QChar c : id) {
            const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
                               || c == u'-' || c == u'_' || c == u'.';
            fine = fine && plain;
        }
        if (!fine)
            throw WebError::invalid(u"component:"_s + id + u" is not a component id: pick the components from the list."_s);
    }
}

// ---------------------------------------------------------------- rows

const QList<ResultColumn> &StatusPageRows::incidentColumns()
{
    static const QList<ResultColumn> list{
        {u"PAGE"_s, u"text"_s},         {u"PAGE_URL"_s, u"text"_s},         {u"ID"_s, u"text"_s},
        {u"NAME"_s, u"text"_s},         {u"STATUS"_s, u"text"_s},           {u"IMPACT"_s, u"text"_s},
        {u"UPDATE_ID"_s, u"text"_s},    {u"UPDATE"_s, u"text"_s},           {u"UPDATED"_s, u"timestamp_ltz"_s},
        {u"CREATED"_s, u"timestamp_ltz"_s}, {u"COMPONENTS"_s, u"text"_s},   {u"URL"_s, u"text"_s}};
    return list;
}

const QList<ResultColumn> &StatusPageRows::componentColumns()
{
    static const QList<ResultColumn> list{
        {u"PAGE"_s, u"text"_s},   {u"PAGE_URL"_s, u"text"_s}, {u"ID"_s, u"text"_s},
        {u"NAME"_s, u"text"_s},   {u"GROUP"_s, u"text"_s},    {u"STATUS"_s, u"text"_s},
        {u"UPDATED"_s, u"timestamp_ltz"_s}, {u"DESCRIPTION"_s, u"text"_s}, {u"URL"_s, u"text"_s}};
    return list;
}

const QList<ResultColumn> &StatusPageRows::statusColumns()
{
    static const QList<ResultColumn> list{{u"PAGE"_s, u"text"_s},      {u"PAGE_URL"_s, u"text"_s},
                                          {u"INDICATOR"_s, u"text"_s}, {u"DESCRIPTION"_s, u"text"_s},
                                          {u"DEGRADED"_s, u"text"_s},  {u"INCIDENTS"_s, u"text"_s},
                                          {u"URL"_s, u"text"_s}};
    return list;
}

namespace {

QString statusPageWebAddress(const StatusPageSummary &summary, const StatusPageAddress &page)
{
    if (const auto url = WebLink::url(summary.page.url))
        return QString::fromUtf8(url->toEncoded());
    return page.baseText();
}

std::optional<QString> statusPageEpoch(const std::optional<QString> &text)
{
    return ISOTime::epoch(ISOTime::date(text));
}

QHash<QString, QString> statusPageGroups(const QList<StatusPageSummary::Component> &components)
{
    QHash<QString, QString> groups;
    for (const auto &component : components) {
        if (component.isGroup() && !groups.contains(component.id))
            groups.insert(component.id, component.name);
    }
    return groups;
}

} // namespace

QString StatusPageRows::link(const StatusPageSummary::Incident &incident, const StatusPageSummary &summary,
                             const StatusPageAddress &page)
{
    if (const auto url = WebLink::url(incident.shortlink))
        return QString::fromUtf8(url->toEncoded());
    QString base = statusPageWebAddress(summary, page);
    if (!base.endsWith(u'/'))
        base += u'/';
    return base + u"incidents/"_s + incident.id;
}

ResultSet StatusPageRows::incidents(const StatusPageSummary &summary, const StatusPageQuery &query)
{
    QList<ResultRow> rows;
    const int threshold = StatusPageWords::rank(query.level);
    for (const auto &incident : summary.incidents.value_or(QList<StatusPageSummary::Incident>())) {
        if (query.level && StatusPageWords::rank(incident.impact) < threshold)
            continue;
        if (query.level && StatusPageWords::rank(incident.impact) == 0)
            continue;
        const auto latest = incident.latest();
        std::optional<QString> updated = latest ? statusPageEpoch(latest->createdAt) : std::nullopt;
        if (!updated)
            updated = statusPageEpoch(incident.updatedAt);
        std::optional<QString> created = statusPageEpoch(incident.startedAt);
        if (!created)
            created = statusPageEpoch(incident.createdAt);
        QStringList names;
        for (const auto &component : incident.components.value_or(QList<StatusPageSummary::Component>()))
            names.append(component.name);
        rows.append({summary.page.name, query.page.baseText(), incident.id, incident.name, incident.status,
                     incident.impact, latest && query.updates ? std::optional<QString>(latest->id) : std::nullopt,
                     latest ? latest->body : std::nullopt, updated, created, names.join(u", "_s),
                     link(incident, summary, query.page)});
    }
    return ResultSet(incidentColumns(), std::move(rows), false);
}

ResultSet StatusPageRows::components(const StatusPageSummary &summary, const StatusPageQuery &query)
{
    const QList<StatusPageSummary::Component> all = summary.components.value_or(QList<StatusPageSummary::Component>());
    const QHash<QString, QString> groups = statusPageGroups(all);
    const QString web = statusPageWebAddress(summary, query.page);
    QList<ResultRow> rows;
    for (const auto &component : all) {
        if (query.components.isEmpty() ? component.isGroup() : !query.components.contains(component.id))
            continue;
        const QString status = component.status.value_or(u"operational"_s);
        if (status == u"operational"_s || (!query.maintenance && status == u"under_maintenance"_s))
            continue;
        const std::optional<QString> group =
            component.groupId && groups.contains(*component.groupId) ? std::optional(groups.value(*component.groupId))
                                                                     : std::nullopt;
        rows.append({summary.page.name, query.page.baseText(), component.id, component.name, group, component.status,
                     statusPageEpoch(component.updatedAt), component.description, web});
    }
    return ResultSet(componentColumns(), std::move(rows), false);
}

ResultSet StatusPageRows::status(const StatusPageSummary &summary, const StatusPageQuery &query)
{
    const QString indicator =
        summary.status && summary.status->indicator ? *summary.status->indicator : u"none"_s;
    const int rank = StatusPageWords::rank(indicator);
    const int threshold = StatusPageWords::rank(query.level.value_or(u"minor"_s));
    QList<ResultRow> rows;
    if (rank > 0 && rank >= threshold) {
        QStringList degraded;
        for (const auto &component : summary.components.value_or(QList<StatusPageSummary::Component>())) {
            if (!component.isGroup() && component.status.value_or(u"operational"_s) != u"operational"_s)
                degraded.append(component.name);
        }
        QStringList incidents;
        for (const auto &incident : summary.incidents.value_or(QList<StatusPageSummary::Incident>()))
            incidents.append(incident.name);
        rows.append({summary.page.name, query.page.baseText(), indicator,
                     summary.status ? summary.status->description : std::nullopt,
                     degraded.isEmpty() ? std::nullopt : std::optional(degraded.join(u", "_s)),
                     incidents.isEmpty() ? std::nullopt : std::optional(incidents.join(u"; "_s)),
                     statusPageWebAddress(summary, query.page)});
    }
    return ResultSet(statusColumns(), std::move(rows), false);
}
