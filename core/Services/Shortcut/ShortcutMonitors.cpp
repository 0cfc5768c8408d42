/*
 * Turns a query's text into one of three typed requests, runs it against Shortcut and lays the
 * answers out as table rows. The filter constructors and ShortcutRequests::search throw
 * ShortcutError on text they cannot accept, before a request is sent. ShortcutMonitor::run then
 * picks the query by the request's type. Both story queries load a Names table, which puts names
 * in place of state and member IDs. The state query looks back from the monitor's time, the
 * iteration query ahead of it.
 */
#include "Services/Shortcut/ShortcutMonitors.h"

#include "Connectors/KeyValueFilters.h"
#include "Support/Text.h"

#include <QtCore/QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// Group 1 keeps a leading ! or -, group 2 the operator, so naming can rebuild the word around a
// member ID. The anchors demand the whole word: owner:me matches, owner:media does not.
const QRegularExpression &shortcutMeWord()
{
    static const QRegularExpression pattern(u"^([!-]?)(owner|requester):me$"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace

bool ShortcutSearch::namesMe() const
{
    for (const QString &word : Text::whiteSpaceWords(query)) {
        if (shortcutMeWord().match(word).hasMatch())
            return true;
    }
    return false;
}

// For member 42, !Owner:me becomes !owner:42: the sign is kept, the operator lowered. Other words
// stay as they are, and all are rejoined with single spaces.
QString ShortcutSearch::naming(const QString &member) const
{
    QStringList words;
    for (const QString &word : Text::whiteSpaceWords(query)) {
        const QRegularExpressionMatch match = shortcutMeWord().match(word);
        words.append(match.hasMatch() ? match.captured(1) + match.captured(2).toLower() + u":"_s + member : word);
    }
    return words.join(u' ');
}

const QStringList &ShortcutStateFilters::windows()
{
    static const QStringList list{u"1d"_s, u"3d"_s, u"7d"_s, u"14d"_s};
    return list;
}

const QStringList &ShortcutIterationFilters::windows()
{
    static const QStringList list{u"1d"_s, u"2d"_s, u"3d"_s, u"7d"_s};
    return list;
}

namespace {

// A missing window takes the fallback without a look at the list, so callers must pass one that is
// in their list. A given 7D comes back as 7d; 2d is refused for a state but accepted for
// iterations.
QString shortcutWindow(const std::optional<QString> &given, const QStringList &windows, const QString &fallback)
{
    if (!given)
        return fallback;
    const QString lower = given->toLower();
    if (!windows.contains(lower))
        throw ShortcutError::invalid(u"within:"_s + lower + u" is not one of "_s + KeyValueFilters::list(windows)
                                     + u"."_s);
    return lower;
}

} // namespace

ShortcutStateFilters ShortcutStateFilters::reading(const QString &text)
{
    const KeyValueFilters filters =
        KeyValueFilters::parse<ShortcutError>(text, {u"state"_s, u"within"_s}, {}, {}, u"state:500000011"_s);
    ShortcutStateFilters read;
    read.state = filters.first(u"state"_s).value_or(QString());
    read.within = shortcutWindow(filters.first(u"within"_s), windows(), u"7d"_s);
    return read;
}

// Delegates to reading, which leaves a missing state as empty text, and checks the state
// afterwards. The empty check is needed because the digit loop would let an empty state through.
ShortcutStateFilters::ShortcutStateFilters(const QString &text) : ShortcutStateFilters(reading(text))
{
    if (state.isEmpty())
        throw ShortcutError::invalid(u"Pick a workflow state: state: and its ID, like state:500000011."_s);
    // Digits alone do not prove that the ID exists or fits in 64 bits; ShortcutMonitor::stories
    // settles that against the workspace's states.
    for (const QChar c : state) {
        if (!c.isDigit())
            throw ShortcutError::invalid(u"state:"_s + state + u" is not a workflow state ID, like state:500000011."_s);
    }
}

ShortcutIterationFilters::ShortcutIterationFilters(const QString &text)
{
    const KeyValueFilters filters =
        KeyValueFilters::parse<ShortcutError>(text, {u"within"_s}, {}, {}, u"within:3d"_s);
    within = shortcutWindow(filters.first(u"within"_s), windows(), u"3d"_s);
}

// Empty lines are dropped before the join, so a blank line between two words leaves one space, not
// two. Spaces inside a line stay as they are.
QString ShortcutRequests::oneLine(const QString &body)
{
    QStringList lines;
    for (const QString &line : Text::splitLines(body)) {
        if (!line.isEmpty())
            lines.append(line);
    }
    QString text = lines.join(u' ');
    qsizetype start = 0, end = text.size();
    while (start < end && text[start].isSpace())
        ++start;
    while (end > start && text[end - 1].isSpace())
        --end;
    return text.mid(start, end - start);
}

ShortcutSearch ShortcutRequests::search(const QString &body)
{
    const QString text = oneLine(body);
    if (text.isEmpty())
        throw ShortcutError::invalid(
            u"Write a search, like owner:me !is:done. Shortcut's search operators all work."_s);
    return ShortcutSearch{text};
}

// States from all workflows share one table keyed by ID alone. The last record of a member wins
// even when it has no name: the remove clears what an earlier one stored.
ShortcutRows::Names::Names(const QList<ShortcutWorkflow> &workflows, const QList<ShortcutMember> &members)
{
    for (const ShortcutWorkflow &workflow : workflows) {
        for (const ShortcutWorkflow::State &state : workflow.states)
            statesByID.insert(state.id, state);
    }
    for (const ShortcutMember &member : members) {
        std::optional<QString> name;
        if (member.profile)
            name = member.profile->name ? member.profile->name : member.profile->mentionName;
        if (name)
            memberNames.insert(member.id, *name);
        else
            memberNames.remove(member.id);
    }
}

QString ShortcutRows::Names::member(const QString &id) const
{
    return memberNames.value(id, u"Unknown member"_s);
}

ShortcutRows::Names ShortcutRows::names(const ShortcutClient &client)
{
    const auto workflows = client.get<QList<ShortcutWorkflow>>(u"workflows"_s, {}, std::nullopt);
    const auto members = client.get<QList<ShortcutMember>>(u"members"_s, {}, std::nullopt);
    return Names(workflows, members);
}

// The story function below returns its cells in exactly this order, so a column added, removed or
// moved here needs the same change there. The provider also refers to columns by these names.
const QList<ResultColumn> &ShortcutRows::storyColumns()
{
    static const QList<ResultColumn> list{
        {u"ID"_s, u"text"_s},       {u"KEY"_s, u"text"_s},        {u"TITLE"_s, u"text"_s},
        {u"TYPE"_s, u"text"_s},     {u"STATE"_s, u"text"_s},      {u"STATE_TYPE"_s, u"text"_s},
        {u"OWNERS"_s, u"text"_s},   {u"ESTIMATE"_s, u"text"_s},   {u"DEADLINE"_s, u"timestamp_ltz"_s},
        {u"LABELS"_s, u"text"_s},   {u"BLOCKED"_s, u"text"_s},    {u"UPDATED"_s, u"timestamp_ltz"_s},
        {u"MOVED"_s, u"timestamp_ltz"_s}, {u"URL"_s, u"text"_s},  {u"STATE_ID"_s, u"text"_s}};
    return list;
}

const QList<ResultColumn> &ShortcutRows::iterationColumns()
{
    static const QList<ResultColumn> list{
        {u"ID"_s, u"text"_s},    {u"NAME"_s, u"text"_s},  {u"STATUS"_s, u"text"_s},
        {u"START"_s, u"timestamp_ltz"_s}, {u"END"_s, u"timestamp_ltz"_s}, {u"OPEN"_s, u"text"_s},
        {u"DONE"_s, u"text"_s},  {u"POINTS"_s, u"text"_s}, {u"POINTS_DONE"_s, u"text"_s}, {u"URL"_s, u"text"_s}};
    return list;
}

// A state ID that is missing or not in names leaves STATE and STATE_TYPE null, but the row is
// still made, and STATE_ID still shows an unknown ID.
ResultRow ShortcutRows::story(const ShortcutStory &story, const Names &names)
{
    const ShortcutWorkflow::State *state = nullptr;
    if (story.workflowStateId) {
        const auto found = names.statesByID.constFind(*story.workflowStateId);
        if (found != names.statesByID.cend())
            state = &*found;
    }
    QStringList owners, labels;
    for (const QString &owner : story.ownerIds.value_or(QStringList()))
        owners.append(names.member(owner));
    for (const ShortcutStory::Label &label : story.labels.value_or(QList<ShortcutStory::Label>()))
        labels.append(label.name);
    const QString id = QString::number(story.id);
    // BLOCKED has text only for true: unset and false both give null. No owners gives null too,
    // whereas no labels gives empty text.
    return {id,
            u"sc-"_s + id,
            story.name,
            story.storyType,
            state ? ResultCell(state->name) : std::nullopt,
            state ? state->type : std::nullopt,
            owners.isEmpty() ? std::nullopt : ResultCell(owners.join(u", "_s)),
            Cells::number(story.estimate),
            Cells::time(story.deadline),
            labels.join(u", "_s),
            story.blocked == true ? ResultCell(u"true"_s) : std::nullopt,
            Cells::time(story.updatedAt),
            Cells::time(story.movedAt),
            story.appUrl,
            Cells::number(story.workflowStateId)};
}

ResultRow ShortcutRows::iteration(const ShortcutIteration &iteration)
{
    // Without stats the story counts read 0, while the point cells stay null.
    const auto &stats = iteration.stats;
    return {QString::number(iteration.id),
            iteration.name,
            iteration.status,
            Cells::time(iteration.startDate),
            Cells::time(iteration.endDate),
            QString::number(stats ? stats->open() : 0),
            QString::number(stats ? stats->numStoriesDone.value_or(0) : 0),
            stats ? Cells::number(stats->numPoints) : std::nullopt,
            stats ? Cells::number(stats->numPointsDone) : std::nullopt,
            iteration.appUrl};
}

// The time is fixed here: run measures its windows from this value, not from the session's now.
ShortcutMonitor::ShortcutMonitor(ShortcutRequest request, QDateTime now)
    : request(std::move(request)), now(std::move(now))
{
}

ResultSet ShortcutMonitor::stories(const ShortcutClient &client, const ShortcutSearch &search)
{
    QString text = search.query;
    // The token's member is asked for only when a word needs it, which saves a request for other
    // searches.
    if (search.namesMe())
        text = search.naming(client.get<ShortcutMe>(u"member"_s, {}, std::nullopt).id);
    const auto found = ShortcutAPI::search(client, text);
    const ShortcutRows::Names names = ShortcutRows::names(client);
    QList<ResultRow> rows;
    for (const ShortcutStory &story : found.items)
        rows.append(ShortcutRows::story(story, names));
    return ResultSet(ShortcutRows::storyColumns(), rows, !found.complete);
}

// The search narrows by state name and by day, both coarser than the filter, so the loop checks
// each story again. With within:1d at 15:00 UTC, the search asks from yesterday's date on; a move
// at 09:00 yesterday is found but dropped, since the window opens at 15:00.
std::pair<ResultSet, QString> ShortcutMonitor::stories(const ShortcutClient &client,
                                                       const ShortcutStateFilters &filters, const QDateTime &now)
{
    const ShortcutRows::Names names = ShortcutRows::names(client);
    bool ok = false;
    const qint64 stateID = filters.state.toLongLong(&ok);
    if (!ok || !names.statesByID.contains(stateID))
        throw ShortcutError::noState(filters.state);
    const ShortcutWorkflow::State state = names.statesByID.value(stateID);
    // The name goes between quotes in the search below, so a quote inside it would end the value
    // early.
    if (state.name.contains(u'"'))
        throw ShortcutError::invalid(u"The state "_s + state.name
                                     + u" has a quote in its name, which Shortcut's search cannot take."_s);
    const QDateTime start = now.addSecs(-qint64(TimeWindow::seconds(filters.within)));
    const QString day = DateText::formatter(u"yyyy-MM-dd"_s, QTimeZone::utc()).string(start);
    const auto found = ShortcutAPI::search(client, u"state:\""_s + state.name + u"\" moved:"_s + day + u"..*"_s);
    QList<ResultRow> rows;
    for (const ShortcutStory &story : found.items) {
        // States in different workflows can share a name; the ID tells them apart. A story without
        // a state ID never compares equal and is skipped.
        if (story.workflowStateId != stateID)
            continue;
        const auto moved = ISOTime::date(story.movedAt);
        if (!moved || *moved < start)
            continue;
        rows.append(ShortcutRows::story(story, names));
    }
    return {ResultSet(ShortcutRows::storyColumns(), rows, !found.complete), state.name};
}

// The request carries no filter, so status and end time are checked here. Both bounds count: with
// within:3d, an end exactly now or exactly 72 hours ahead is kept, one a second later is not.
ResultSet ShortcutMonitor::iterations(const ShortcutClient &client, const ShortcutIterationFilters &filters,
                                      const QDateTime &now)
{
    const QDateTime end = now.addSecs(qint64(TimeWindow::seconds(filters.within)));
    QList<ResultRow> rows;
    for (const ShortcutIteration &iteration : client.get<QList<ShortcutIteration>>(u"iterations"_s, {}, std::nullopt)) {
        if (iteration.status != u"started"_s)
            continue;
        // A bare day is no end time: only a full date and time counts.
        const auto ends = ISOTime::date(iteration.endDate);
        if (!ends || *ends < now || *ends > end)
            continue;
        rows.append(ShortcutRows::iteration(iteration));
    }
    return ResultSet(ShortcutRows::iterationColumns(), rows, false);
}

// The last branch takes whatever is neither of the first two for an iteration request; a type
// added to ShortcutRequest needs its own branch before it, or std::get throws.
ResultSet ShortcutMonitor::run(const ShortcutSession &session) const
{
    if (const auto *search = std::get_if<ShortcutSearch>(&request))
        return stories(session.client, *search);
    if (const auto *state = std::get_if<ShortcutStateFilters>(&request)) {
        auto [result, name] = stories(session.client, *state, now);
        if (session.names)
            session.names->remember(name, state->state, {u"shortcut.state"_s}, session.place);
        return result;
    }
    return iterations(session.client, std::get<ShortcutIterationFilters>(request), now);
}
