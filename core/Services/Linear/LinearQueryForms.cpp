/*
 * Converts the query text of Linear monitors into forms and back. An issue query is a JSON filter:
 * fromQuery parses it, fromFilter fills the form member by member, and filter() and query() write
 * it out again. Reading is strict, so a filter with anything the form cannot hold gives none
 * instead of losing that part when rewritten. The inbox and project-health forms are read from
 * key:value text by their checking() methods, and the project form then builds a JSON filter too.
 * The fixed lists of allowed values check the input and also set the order in which sets are
 * written.
 */
#include "Services/Linear/LinearQueryForms.h"

#include "Connectors/QueryForms.h"
#include "Services/Linear/LinearMonitors.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Nested calls read from the outside in: One("key", One("eq", "ENG")) gives {"key":{"eq":"ENG"}}.
JSONValue linearFormOne(const QString &key, JSONValue value)
{
    return JSONValue::fromObject(JSONObject{{key, std::move(value)}});
}

JSONValue linearFormStrings(const QStringList &texts)
{
    JSONValue::Array array;
    for (const QString &text : texts)
        array.append(JSONValue::fromString(text));
    return JSONValue::fromArray(array);
}

// The member under `key` when the value is an object of exactly that one member.
const JSONValue *linearFormMember(const JSONValue &value, QStringView key)
{
    // Insisting on a single member keeps a second condition from being overlooked:
    // {"eq":"a","neq":"b"} is refused instead of being read as "eq" alone. The pointer looks into
    // `value` and must not outlive it.
    if (!value.isObject() || value.objectValue().size() != 1)
        return nullptr;
    return value.objectValue().find(key);
}

// A list whose members are all texts; none otherwise.
std::optional<QStringList> linearFormTextList(const JSONValue *value)
{
    // Null is accepted so that the result of linearFormMember can be passed straight in. An empty
    // list comes back as an empty list, not as none, so callers that need at least one text check
    // for that themselves.
    if (!value || !value->isArray())
        return std::nullopt;
    QStringList texts;
    for (const JSONValue &element : value->arrayValue()) {
        if (!element.isString())
            return std::nullopt;
        texts.append(element.stringValue());
    }
    return texts;
}

// Both {"eq":"ENG"} and {"in":["ENG"]} become the list ["ENG"]. An empty text under "eq" and an
// empty "in" list are refused, because an empty list in the form means no condition at all.
std::optional<QStringList> linearFormEqOrIn(const JSONValue &value)
{
    if (const JSONValue *eq = linearFormMember(value, u"eq")) {
        if (eq->isString() && !eq->stringValue().isEmpty())
            return QStringList{eq->stringValue()};
        return std::nullopt;
    }
    const auto list = linearFormTextList(linearFormMember(value, u"in"));
    if (list && !list->isEmpty())
        return list;
    return std::nullopt;
}

// A QSet has no dependable order, so the walk goes over `order` and the same choice gives the same
// text each time: {completed, triage} comes out as triage, completed. A chosen value missing from
// `order` is dropped without notice, which is why fromFilter refuses unknown values first.
QStringList linearFormInOrder(const QSet<QString> &chosen, const QStringList &order)
{
    QStringList out;
    for (const QString &each : order) {
        if (chosen.contains(each))
            out.append(each);
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------- issue form

const QStringList &LinearIssueForm::allStateTypes()
{
    static const QStringList types{u"triage"_s,  u"backlog"_s,   u"unstarted"_s,
                                   u"started"_s, u"completed"_s, u"canceled"_s};
    return types;
}
const QStringList &LinearIssueForm::doneTypes()
{
    // These are the types openOnly excludes. filter() writes them under "nin", and fromFilter
    // recognises openOnly by exactly this pair.
    static const QStringList types{u"completed"_s, u"canceled"_s};
    return types;
}
const QList<int> &LinearIssueForm::allPriorities()
{
    // The order here is the order written, with 0 last: the set {0, 2} becomes [2, 0].
    static const QList<int> list{1, 2, 3, 4, 0};
    return list;
}
const QStringList &LinearIssueForm::windows()
{
    // ISO 8601 durations of one day, one week and two weeks, kept without the minus sign that
    // filter() puts in front.
    static const QStringList list{u"P1D"_s, u"P1W"_s, u"P2W"_s};
    return list;
}
const QStringList &LinearIssueForm::allRisks()
{
    static const QStringList list{u"HighRisk"_s, u"Breached"_s, u"MediumRisk"_s};
    return list;
}

// A field left at its default adds no member, so an untouched form gives an empty object. Each
// shape written here needs a matching branch in fromFilter, or a saved query could no longer be
// shown as a form.
JSONObject LinearIssueForm::filter() const
{
    JSONObject out;
    if (teams.size() == 1)
        out.insert(u"team"_s, linearFormOne(u"key"_s, linearFormOne(u"eq"_s, JSONValue::fromString(teams.first()))));
    else if (teams.size() > 1)
        out.insert(u"team"_s, linearFormOne(u"key"_s, linearFormOne(u"in"_s, linearFormStrings(teams))));
    JSONObject state;
    // Chosen state types win over openOnly, which is then not written. A form with both set
    // therefore reads back with openOnly false.
    if (!stateTypes.isEmpty())
        state.insert(u"type"_s,
                     linearFormOne(u"in"_s, linearFormStrings(linearFormInOrder(stateTypes, allStateTypes()))));
    else if (openOnly)
        state.insert(u"type"_s, linearFormOne(u"nin"_s, linearFormStrings(doneTypes())));
    if (!stateNames.isEmpty())
        state.insert(u"name"_s, linearFormOne(u"in"_s, linearFormStrings(stateNames)));
    // Left out when empty because fromFilter refuses an empty "state" object.
    if (!state.isEmpty())
        out.insert(u"state"_s, JSONValue::fromObject(state));
    if (!priorities.isEmpty()) {
        JSONValue::Array numbers;
        for (const int priority : allPriorities()) {
            if (priorities.contains(priority))
                numbers.append(JSONValue::fromInteger(priority));
        }
        out.insert(u"priority"_s, linearFormOne(u"in"_s, JSONValue::fromArray(numbers)));
    }
    // anyone adds no member, which fromFilter reads back as the default kind.
    switch (assignee.kind) {
    case Assignee::Kind::anyone:
        break;
    case Assignee::Kind::me:
        out.insert(u"assignee"_s, linearFormOne(u"isMe"_s, linearFormOne(u"eq"_s, JSONValue::fromBool(true))));
        break;
    case Assignee::Kind::unassigned:
        out.insert(u"assignee"_s, linearFormOne(u"null"_s, JSONValue::fromBool(true)));
        break;
    case Assignee::Kind::email:
        out.insert(u"assignee"_s,
                   linearFormOne(u"email"_s, linearFormOne(u"eq"_s, JSONValue::fromString(assignee.address))));
        break;
    }
    // "some" asks for at least one label whose name is in the list, so an issue need not carry all
    // of them.
    if (!labels.isEmpty())
        out.insert(u"labels"_s, linearFormOne(u"some"_s, linearFormOne(u"name"_s, linearFormOne(u"in"_s, linearFormStrings(labels)))));
    // The minus sign makes the duration count back from now: "P1W" is written as "-P1W" and
    // matches issues created within the last week.
    if (!createdWithin.isEmpty())
        out.insert(u"createdAt"_s, linearFormOne(u"gt"_s, JSONValue::fromString(u"-"_s + createdWithin)));
    if (!risks.isEmpty())
        out.insert(u"slaStatus"_s, linearFormOne(u"in"_s, linearFormStrings(linearFormInOrder(risks, allRisks()))));
    return out;
}

QString LinearIssueForm::query() const { return LinearFilter::text(filter()); }

// Text that cannot be parsed and a filter the form cannot show both end as none, so a caller
// cannot tell them apart. Only QuenlarkError is caught; another exception passes through.
std::optional<LinearIssueForm> LinearIssueForm::fromQuery(const QString &text)
{
    try {
        return fromFilter(LinearFilter::object(text));
    } catch (const QuenlarkError &) {
        return std::nullopt;
    }
}

// All or nothing: the first member, operator or value the form has no place for ends the reading
// with none. An empty filter gives the default form.
std::optional<LinearIssueForm> LinearIssueForm::fromFilter(const JSONObject &filter)
{
    LinearIssueForm form;
    for (const JSONMember &member : filter.members()) {
        const JSONValue &value = member.value;
        if (member.name == u"team") {
            const JSONValue *key = linearFormMember(value, u"key");
            const auto teams = key ? linearFormEqOrIn(*key) : std::nullopt;
            if (!teams)
                return std::nullopt;
            form.teams = *teams;
        } else if (member.name == u"state") {
            if (!value.isObject() || value.objectValue().isEmpty())
                return std::nullopt;
            for (const JSONMember &part : value.objectValue().members()) {
                if (part.name == u"type") {
                    if (const auto in = linearFormTextList(linearFormMember(part.value, u"in"))) {
                        if (in->isEmpty())
                            return std::nullopt;
                        // An unknown type has to stop the reading here, since linearFormInOrder
                        // would leave it out when the filter is written again.
                        for (const QString &type : *in) {
                            if (!allStateTypes().contains(type))
                                return std::nullopt;
                        }
                        form.stateTypes = QSet<QString>(in->begin(), in->end());
                    } else if (const auto nin = linearFormTextList(linearFormMember(part.value, u"nin"))) {
                        // Compared as sets, so ["canceled","completed"] also counts as openOnly. A
                        // list with just "completed" is refused, because writing it back would
                        // exclude canceled issues as well.
                        if (QSet<QString>(nin->begin(), nin->end())
                            != QSet<QString>(doneTypes().begin(), doneTypes().end()))
                            return std::nullopt;
                        form.openOnly = true;
                    } else {
                        return std::nullopt;
                    }
                } else if (part.name == u"name") {
                    const auto names = linearFormTextList(linearFormMember(part.value, u"in"));
                    if (!names || names->isEmpty())
                        return std::nullopt;
                    form.stateNames = *names;
                } else {
                    return std::nullopt;
                }
            }
        } else if (member.name == u"priority") {
            // Only the "in" form is read, the one filter() writes; {"eq":1} gives none.
            const JSONValue *in = linearFormMember(value, u"in");
            if (!in || !in->isArray() || in->arrayValue().isEmpty())
                return std::nullopt;
            for (const JSONValue &element : in->arrayValue()) {
                // JSON has one number type, so the value is checked as a double: 2.0 is taken as
                // 2, while 2.5 is refused by the truncation test and 7 by the list.
                const auto number = element.isNumber() ? element.doubleValue() : std::nullopt;
                if (!number || std::trunc(*number) != *number || !allPriorities().contains(int(*number)))
                    return std::nullopt;
                form.priorities.insert(int(*number));
            }
        } else if (member.name == u"assignee") {
            if (const JSONValue *isMe = linearFormMember(value, u"isMe")) {
                const JSONValue *eq = linearFormMember(*isMe, u"eq");
                // {"isMe":{"eq":false}} would mean anyone but me, which no Assignee kind
                // expresses, so only true is accepted.
                if (!eq || !eq->isBool() || !eq->boolValue())
                    return std::nullopt;
                form.assignee = {Assignee::Kind::me, {}};
            } else if (const JSONValue *null = linearFormMember(value, u"null")) {
                // In the same way {"null":false}, meaning assigned to somebody, has no kind in the
                // form.
                if (!null->isBool() || !null->boolValue())
                    return std::nullopt;
                form.assignee = {Assignee::Kind::unassigned, {}};
            } else if (const JSONValue *email = linearFormMember(value, u"email")) {
                const JSONValue *eq = linearFormMember(*email, u"eq");
                if (!eq || !eq->isString() || eq->stringValue().isEmpty())
                    return std::nullopt;
                form.assignee = {Assignee::Kind::email, eq->stringValue()};
            } else {
                return std::nullopt;
            }
        } else if (member.name == u"labels") {
            // Each level must be the lone member of the one above. A null found on the way is
            // carried along and ends as none in the check below.
            const JSONValue *some = linearFormMember(value, u"some");
            const JSONValue *name = some ? linearFormMember(*some, u"name") : nullptr;
            const auto labels = name ? linearFormTextList(linearFormMember(*name, u"in")) : std::nullopt;
            if (!labels || labels->isEmpty())
                return std::nullopt;
            form.labels = *labels;
        } else if (member.name == u"createdAt") {
            // The sign is required and the rest must be a listed window: "-P2W" is stored as
            // "P2W", while "P2W" and "-P3D" are refused.
            const JSONValue *gt = linearFormMember(value, u"gt");
            if (!gt || !gt->isString() || !gt->stringValue().startsWith(u'-')
                || !windows().contains(gt->stringValue().mid(1)))
                return std::nullopt;
            form.createdWithin = gt->stringValue().mid(1);
        } else if (member.name == u"slaStatus") {
            const auto risks = linearFormTextList(linearFormMember(value, u"in"));
            if (!risks || risks->isEmpty())
                return std::nullopt;
            for (const QString &risk : *risks) {
                if (!allRisks().contains(risk))
                    return std::nullopt;
            }
            form.risks = QSet<QString>(risks->begin(), risks->end());
        } else {
            // Refusing unknown members keeps a condition typed by hand from vanishing when the
            // form is saved.
            return std::nullopt;
        }
    }
    return form;
}

// ---------------------------------------------------------------- inbox form

const QStringList &LinearInboxForm::allCategories()
{
    // "loops" is not among the categories Linear sends: a monitor asking for
    // it would match nothing, so it is refused with the list below.
    static const QStringList list{u"mentions"_s,        u"commentsAndReplies"_s, u"assignments"_s,
                                  u"statusChanges"_s,   u"reactions"_s,          u"reviews"_s,
                                  u"triage"_s,          u"customers"_s,          u"postsAndUpdates"_s,
                                  u"reminders"_s,       u"subscriptions"_s,      u"documentChanges"_s,
                                  u"appsAndIntegrations"_s, u"feed"_s,           u"billing"_s,
                                  u"system"_s};
    return list;
}

// An empty set means every category. That is how "category:all" is returned, in upper or lower
// case.
LinearInboxForm LinearInboxForm::checking(const QString &text)
{
    const KeyValueFilters filters =
        KeyValueFilters::parse<LinearError>(text, {u"category"_s}, {}, {}, u"category:mentions"_s);
    LinearInboxForm form;
    const auto first = filters.first(u"category"_s);
    // Has to come before the pieces are read, since "all" is not in the list of categories they
    // are matched with.
    if (first && first->toLower() == u"all"_s)
        return form;
    // Matching is done in lower case, and `written` restores the spelling of the list:
    // "commentsandreplies" becomes "commentsAndReplies". The lookup needs lower-case pieces;
    // another spelling would put an empty text in the set.
    QStringList lowered;
    QHash<QString, QString> written;
    for (const QString &category : allCategories()) {
        lowered.append(category.toLower());
        written.insert(category.toLower(), category);
    }
    for (const QString &piece : filters.items(u"category"_s, lowered))
        form.categories.insert(written.value(piece));
    return form;
}

// Writes the empty set as "category:all", which checking() turns back into the empty set. Other
// sets become a single word in list order, such as "category:mentions,triage".
QStringList LinearInboxForm::categoryWords(const QSet<QString> &categories)
{
    if (categories.isEmpty())
        return {u"category:all"_s};
    if (const auto word = KeyValueQueryForms::word(u"category"_s, linearFormInOrder(categories, allCategories()).join(u',')))
        return {*word};
    return {};
}

// ---------------------------------------------------------------- project-health form

const QStringList &LinearProjectsForm::allHealths()
{
    static const QStringList list{u"atRisk"_s, u"offTrack"_s, u"onTrack"_s};
    return list;
}

// The starting value of `healths`, which holds until a query names healths of its own.
QSet<QString> LinearProjectsForm::defaultHealths() { return {u"atRisk"_s, u"offTrack"_s}; }

LinearProjectsForm LinearProjectsForm::checking(const QString &text)
{
    const KeyValueFilters filters = KeyValueFilters::parse<LinearError>(
        text, {u"health"_s, u"team"_s, u"project"_s}, {}, {}, u"health:atRisk"_s);
    LinearProjectsForm form;
    QHash<QString, QString> written;
    QStringList lowered;
    for (const QString &health : allHealths()) {
        lowered.append(health.toLower());
        written.insert(health.toLower(), health);
    }
    const QStringList pieces = filters.items(u"health"_s, lowered);
    // The defaults are cleared only when the text names a health. Without the clearing,
    // "health:onTrack" would be added to atRisk and offTrack and select all three.
    if (!pieces.isEmpty()) {
        form.healths.clear();
        for (const QString &piece : pieces)
            form.healths.insert(written.value(piece));
    }
    // A missing word becomes an empty text, which filter() takes as no limit.
    form.team = filters.first(u"team"_s).value_or(QString());
    form.project = filters.first(u"project"_s).value_or(QString());
    return form;
}

// The 14-day limit is always written, so even a form without team and project gives a filter with
// one member.
JSONObject LinearProjectsForm::filter() const
{
    JSONObject out{{u"createdAt"_s, linearFormOne(u"gt"_s, JSONValue::fromString(u"-P14D"_s))}};
    // This local object hides the member of the same name, so the form's text has to be reached as
    // this->project below.
    JSONObject project;
    if (!team.isEmpty())
        project.insert(u"accessibleTeams"_s,
                       linearFormOne(u"some"_s, linearFormOne(u"key"_s, linearFormOne(u"eq"_s, JSONValue::fromString(team)))));
    // The project word is compared with the project's slugId, not with its displayed name.
    if (!this->project.isEmpty())
        project.insert(u"slugId"_s, linearFormOne(u"eq"_s, JSONValue::fromString(this->project)));
    // Team and project share one "project" object, so an update must meet both when both are
    // given.
    if (!project.isEmpty())
        out.insert(u"project"_s, JSONValue::fromObject(project));
    return out;
}
