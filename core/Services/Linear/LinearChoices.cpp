// The lists behind Linear's pickers: teams, workflow states, labels and
// projects, each read with one fixed document; team keys travel only as
// variables.

#include "Services/Linear/LinearProvider.h"
#include "Support/Text.h"

#include <QtCore/QSet>

using namespace Qt::StringLiterals;

namespace {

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
struct LinearChoiceProject : Wire::Record<LinearChoiceProject> {
    QString name, slugId;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"name", &LinearChoiceProject::name),
                            Wire::field(u"slugId", &LinearChoiceProject::slugId));
    }
};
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

JSONObject linearChoiceObject(const QString &key, JSONValue value) { return JSONObject{{key, std::move(value)}}; }

} // namespace

const QString &LinearDocuments::teams()
{
    static const QString text =
        u"query QuenlarkTeams { teams(first: 100) { nodes { id key name triageEnabled } pageInfo { hasNextPage } } }"_s;
    return text;
}

const QString &LinearDocuments::states()
{
    static const QString text = u"query QuenlarkStates($filter: WorkflowStateFilter) {\n"
                                u"  workflowStates(filter: $filter, first: 100) { nodes { name type } }\n"
                                u"}"_s;
    return text;
}

const QString &LinearDocuments::labels()
{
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

QList<Choice> LinearProvider::choices(const ChoiceList &list, const std::optional<QString> &connector) const
{
    const LinearClient linear = client(connector);
    QString keysText;
    if (list.within.contains(u"teams"_s))
        keysText = list.within.value(u"teams"_s);
    else
        keysText = list.within.value(u"team"_s);
    JSONValue::Array keys;
    for (const QString &piece : keysText.split(u',')) {
        const QString key = Text::trimmedSpacesAndTabs(piece);
        if (!key.isEmpty())
            keys.append(JSONValue::fromString(key));
    }
    const JSONValue onTeams =
        JSONValue::fromObject(linearChoiceObject(u"key"_s, JSONValue::fromObject(linearChoiceObject(u"in"_s, JSONValue::fromArray(keys)))));
    JSONObject variables;
    QList<Choice> out;
    if (list.name == u"teams"_s) {
        for (const LinearChoiceTeam &team : linear.query<LinearTeamsAnswer>(LinearDocuments::teams()).data.teams.nodes) {
            QStringList detail;
            if (team.name)
                detail.append(*team.name);
            if (team.triageEnabled == false)
                detail.append(u"Triage is off for this team"_s);
            out.append({team.key, team.key, detail.join(u" \u00b7 "_s)});
        }
        return out;
    }
    if (list.name == u"states"_s) {
        if (!keys.isEmpty())
            variables.insert(u"filter"_s, JSONValue::fromObject(linearChoiceObject(u"team"_s, onTeams)));
        for (const LinearChoiceState &state :
             linear.query<LinearStatesAnswer>(LinearDocuments::states(), variables).data.workflowStates.nodes)
            out.append({state.name, state.name, state.type});
        return unique(out);
    }
    if (list.name == u"labels"_s) {
        if (!keys.isEmpty()) {
            const JSONValue noTeam = JSONValue::fromObject(linearChoiceObject(
                u"team"_s, JSONValue::fromObject(linearChoiceObject(u"null"_s, JSONValue::fromBool(true)))));
            variables.insert(u"filter"_s,
                             JSONValue::fromObject(linearChoiceObject(
                                 u"or"_s, JSONValue::fromArray({JSONValue::fromObject(linearChoiceObject(u"team"_s, onTeams)),
                                                                noTeam}))));
        }
        for (const LinearChoiceLabel &label :
             linear.query<LinearLabelsAnswer>(LinearDocuments::labels(), variables).data.issueLabels.nodes)
            out.append({label.name, label.name, std::nullopt});
        return unique(out);
    }
    if (list.name == u"projects"_s) {
        if (!keys.isEmpty())
            variables.insert(u"filter"_s, JSONValue::fromObject(linearChoiceObject(
                                              u"accessibleTeams"_s,
                                              JSONValue::fromObject(linearChoiceObject(u"some"_s, onTeams)))));
        for (const LinearChoiceProject &project :
             linear.query<LinearProjectsAnswer>(LinearDocuments::projects(), variables).data.projects.nodes)
            out.append({project.slugId, project.name, std::nullopt});
        return out;
    }
    throw LinearError::invalid(u"Linear has no list named "_s + list.name + u"."_s);
}
