// The lists behind Linear's pickers: teams, workflow states, labels and
// projects, each read with one fixed document; team keys travel only as
// variables.

#include "Services/Linear/LinearProvider.h"
#include "Support/Text.h"

#include <QtCore/QSet>

using namespace Qt::StringLiterals;

namespace {

// One team of the answer. The name and the triage flag can be absent, so both have to be checked
// before use.
struct LinearChoiceTeam : Wire::Record<LinearChoiceTeam> {
    QString key;
    std::optional<QString> name;
    std::optional<bool> triageEnabled;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"key", &LinearChoiceTeam::key), Wire::field(u"name", &LinearChoiceTeam::name),
                            Wire::field(u"triageEnabled", &LinearChoiceTeam::triageEnabled));
    }
};
struct LinearChoiceState : Wire::Record<LinearChoiceState> {
    QString name;
    std::optional<QString> type;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"name", &LinearChoiceState::name), Wire::field(u"type", &LinearChoiceState::type));
    }
};
struct LinearChoiceLabel : Wire::Record<LinearChoiceLabel> {
    QString name;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"name", &LinearChoiceLabel::name)); }
};
// Two projects can share a name, so slugId is what identifies the project in a choice and the name
// is just its label.
struct LinearChoiceProject : Wire::Record<LinearChoiceProject> {
    QString name, slugId;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"name", &LinearChoiceProject::name),
                            Wire::field(u"slugId", &LinearChoiceProject::slugId));
    }
};
// Each answer record names the root field of its document, here "teams", and the rows sit in that
// field's nodes. The name in wire() and the one in the document have to change together.
struct LinearTeamsAnswer : Wire::Record<LinearTeamsAnswer> {
    LinearNodes<LinearChoiceTeam> teams;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"teams", &LinearTeamsAnswer::teams)); }
};
struct LinearStatesAnswer : Wire::Record<LinearStatesAnswer> {
    LinearNodes<LinearChoiceState> workflowStates;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"workflowStates", &LinearStatesAnswer::workflowStates));
    }
};
struct LinearLabelsAnswer : Wire::Record<LinearLabelsAnswer> {
    LinearNodes<LinearChoiceLabel> issueLabels;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"issueLabels", &LinearLabelsAnswer::issueLabels)); }
};
struct LinearProjectsAnswer : Wire::Record<LinearProjectsAnswer> {
    LinearNodes<LinearChoiceProject> projects;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"projects", &LinearProjectsAnswer::projects)); }
};

// Makes an object with a single key, the piece from which the nested filters below are built.
JSONObject linearChoiceObject(const QString &key, JSONValue value) { return JSONObject{{key, std::move(value)}}; }

} // namespace

const QString &LinearDocuments::teams()
{
    // Built once, on the first call, and then shared by reference. It declares no variables, so
    // linearTeams sends it with none.
    static const QString text =
        u"query QuenlarkTeams { teams(first: 100) { nodes { id key name triageEnabled } pageInfo { hasNextPage } } }"_s;
    return text;
}

const QString &LinearDocuments::states()
{
    // The filter type has no exclamation mark, so GraphQL lets the caller leave the variable out;
    // the states of every team are then asked for.
    static const QString text = u"query QuenlarkStates($filter: WorkflowStateFilter) {\n"
                                u"  workflowStates(filter: $filter, first: 100) { nodes { name type } }\n"
                                u"}"_s;
    return text;
}

const QString &LinearDocuments::labels()
{
    // The service filters before it counts, so the limit of 250 applies to matching labels.
    static const QString text = u"query QuenlarkLabels($filter: IssueLabelFilter) { issueLabels(filter: $filter, "
                                u"first: 250) { nodes { name } } }"_s;
    return text;
}

const QString &LinearDocuments::projects()
{
    static const QString text = u"query QuenlarkProjects($filter: ProjectFilter) { projects(filter: $filter, "
                                u"first: 100) { nodes { name slugId } } }"_s;
    return text;
}

// Keeps the first choice for each id, in the original order. If two teams both have a state
// "Done", one entry remains, with the detail of the first.
QList<Choice> LinearProvider::unique(const QList<Choice> &choices)
{
    QList<Choice> kept;
    QSet<QString> seen;
    for (const Choice &choice : choices) {
        if (seen.contains(choice.id))
            continue;
        seen.insert(choice.id);
        kept.append(choice);
    }
    return kept;
}

namespace {

// The team keys a picker is narrowed by: "teams" when given, else "team".
JSONValue::Array linearTeamKeys(const ChoiceList &list)
{
    // The test is whether "teams" is there, not whether it has content: an empty "teams" still
    // wins over "team" and yields no keys, so the list is not narrowed.
    const QString text =
        list.within.contains(u"teams"_s) ? list.within.value(u"teams"_s) : list.within.value(u"team"_s);
    JSONValue::Array keys;
    // "ENG, ,OPS" gives ENG and OPS. Splitting an empty text yields one empty piece, so without
    // the check below an empty field would become a filter on a team with an empty key.
    for (const QString &piece : text.split(u',')) {
        const QString key = Text::trimmedSpacesAndTabs(piece);
        if (!key.isEmpty())
            keys.append(JSONValue::fromString(key));
    }
    return keys;
}

// {"key": {"in": [keys]}}
JSONValue linearOnTeams(const JSONValue::Array &keys)
{
    return JSONValue::fromObject(
        linearChoiceObject(u"key"_s, JSONValue::fromObject(linearChoiceObject(u"in"_s, JSONValue::fromArray(keys)))));
}

// The two unnamed parameters are there because all pickers share one signature; the team list
// itself is not narrowed.
QList<Choice> linearTeams(const LinearClient &linear, const ChoiceList &, const QString &)
{
    QList<Choice> out;
    // Plain member access keeps a temporary result alive for the whole loop. Putting a function
    // call into this chain could leave the loop reading a destroyed object.
    for (const LinearChoiceTeam &team : linear.query<LinearTeamsAnswer>(LinearDocuments::teams()).data.teams.nodes) {
        QStringList detail;
        if (team.name)
            detail.append(*team.name);
        // Compared with false on purpose: an absent flag is not equal to false and adds no note. A
        // negation would test for presence instead, marking teams without a flag and passing over
        // those where it is false.
        if (team.triageEnabled == false)
            detail.append(u"Triage is off for this team"_s);
        // The key is both the id and the label. The detail joins what is known, as in "Engineering
        // · Triage is off for this team", and is an empty string when there is nothing to say.
        out.append({team.key, team.key, detail.join(u" \u00b7 "_s)});
    }
    return out;
}

QList<Choice> linearStates(const LinearClient &linear, const ChoiceList &list, const QString &)
{
    const JSONValue::Array keys = linearTeamKeys(list);
    JSONObject variables;
    // For the key ENG the filter is {"team": {"key": {"in": ["ENG"]}}}. Without keys no filter is
    // sent at all, since an empty "in" list would not mean every team.
    if (!keys.isEmpty())
        variables.insert(u"filter"_s, JSONValue::fromObject(linearChoiceObject(u"team"_s, linearOnTeams(keys))));
    QList<Choice> out;
    for (const LinearChoiceState &state :
         linear.query<LinearStatesAnswer>(LinearDocuments::states(), variables).data.workflowStates.nodes)
        out.append({state.name, state.name, state.type});
    // The name serves as the id, and several teams can have states of the same name, so repeats
    // are dropped.
    return LinearProvider::unique(out);
}

QList<Choice> linearLabels(const LinearClient &linear, const ChoiceList &list, const QString &)
{
    const JSONValue::Array keys = linearTeamKeys(list);
    JSONObject variables;
    if (!keys.isEmpty()) {
        // Labels can belong to the whole workspace and have no team. The "or" keeps them on offer
        // beside the labels of the chosen teams; with the team condition alone, narrowing to ENG
        // would hide them.
        const JSONValue noTeam = JSONValue::fromObject(linearChoiceObject(
            u"team"_s, JSONValue::fromObject(linearChoiceObject(u"null"_s, JSONValue::fromBool(true)))));
        variables.insert(u"filter"_s, JSONValue::fromObject(linearChoiceObject(
                                          u"or"_s, JSONValue::fromArray({JSONValue::fromObject(linearChoiceObject(
                                                                             u"team"_s, linearOnTeams(keys))),
                                                                         noTeam}))));
    }
    QList<Choice> out;
    for (const LinearChoiceLabel &label :
         linear.query<LinearLabelsAnswer>(LinearDocuments::labels(), variables).data.issueLabels.nodes)
        out.append({label.name, label.name, std::nullopt});
    return LinearProvider::unique(out);
}

QList<Choice> linearProjects(const LinearClient &linear, const ChoiceList &list, const QString &)
{
    const JSONValue::Array keys = linearTeamKeys(list);
    JSONObject variables;
    // A project can belong to several teams, so one match is enough: {"accessibleTeams": {"some":
    // {"key": {"in": ["ENG"]}}}}.
    if (!keys.isEmpty())
        variables.insert(u"filter"_s, JSONValue::fromObject(linearChoiceObject(
                                          u"accessibleTeams"_s,
                                          JSONValue::fromObject(linearChoiceObject(u"some"_s, linearOnTeams(keys))))));
    QList<Choice> out;
    for (const LinearChoiceProject &project :
         linear.query<LinearProjectsAnswer>(LinearDocuments::projects(), variables).data.projects.nodes)
        out.append({project.slugId, project.name, std::nullopt});
    // Not passed through unique(): the ids are slugIds, so projects of the same name stay separate
    // choices.
    return out;
}

} // namespace

// The picker functions are local to this file, and this map is how other code reaches them; a new
// picker has to be entered here under its name.
QMap<QString, ServicePicker<LinearClient>> LinearProvider::pickers()
{
    return {{u"teams"_s, linearTeams},
            {u"states"_s, linearStates},
            {u"labels"_s, linearLabels},
            {u"projects"_s, linearProjects}};
}
