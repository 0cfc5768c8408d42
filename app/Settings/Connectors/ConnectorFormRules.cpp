/*
 * Works out the layout and wording of the connector settings from provider fields and connector
 * records. The functions keep no state: results come from the arguments and, where a provider's
 * display name is needed, from the catalogue. cards() groups the fields and has lines() arrange
 * each group, while tokenState() takes its word for the credential from secretNoun().
 */
#include "Settings/Connectors/ConnectorFormRules.h"

#include "Settings/Connectors/ProviderCatalogue.h"

namespace ConnectorFormRules {

namespace {

// A hint of 60 characters still shares a line and one of 61 does not; a missing hint counts as
// length zero.
bool formFieldStandsAlone(const ConnectorField &field)
{
    using Type = ConnectorField::Kind::Type;
    return field.kind.type == Type::secret || field.kind.type == Type::date || field.hint.value_or(QString()).size() > 60;
}

} // namespace

// Pairs neighbouring fields without changing their order. For host, port, account, password,
// region, where only the password stands alone, the lines are [host, port], [account], [password],
// [region].
QList<QList<ConnectorField>> lines(const QList<ConnectorField> &fields)
{
    QList<QList<ConnectorField>> result;
    QList<ConnectorField> pending;
    for (const ConnectorField &field : fields) {
        if (formFieldStandsAlone(field)) {
            // A half-filled line goes out first; otherwise its field would end up after the one
            // standing alone. The exchange also empties `pending` for the next pair.
            if (!pending.isEmpty())
                result.append(std::exchange(pending, {}));
            result.append({field});
            continue;
        }
        pending.append(field);
        if (pending.size() == 2)
            result.append(std::exchange(pending, {}));
    }
    if (!pending.isEmpty())
        result.append(pending);
    return result;
}

QList<Card> cards(const QList<ConnectorField> &fields)
{
    // A list and not a map, so cards appear in the order their groups are first met. Fields of a
    // group need not be adjacent: groups A, B, A give card A with the first and third field, then
    // card B.
    QList<QPair<QString, QList<ConnectorField>>> groups;
    for (const ConnectorField &field : fields) {
        auto found = std::find_if(groups.begin(), groups.end(), [&](const auto &group) { return group.first == field.group; });
        if (found == groups.end())
            groups.append({field.group, {field}});
        else
            found->second.append(field);
    }
    QList<Card> result;
    for (const auto &group : groups)
        result.append(Card{group.first, lines(group.second)});
    return result;
}

QString addingTitle(const QString &providerID)
{
    const auto entry = ProviderEntry::named(providerID);
    return QStringLiteral("New ") + (entry ? entry->name : providerID) + QStringLiteral(" connector");
}

// With no provider to ask, the wording that mentions signing in is used.
QString addingSubtitle(const ConnectorProvider *provider)
{
    if (provider) {
        bool secret = false;
        for (const ConnectorField &field : provider->fields())
            secret = secret || field.kind.type == ConnectorField::Kind::Type::secret;
        if (!secret)
            return QStringLiteral("What to call it, and what it reads.");
    }
    return QStringLiteral("Where it is, and what signs in to it.");
}

QList<Option> choiceOptions(const ConnectorField &field)
{
    // The first option has an empty value, so a choice can be cleared again.
    QList<Option> options{{QString(), field.placeholder.isEmpty() ? QStringLiteral("None") : field.placeholder}};
    for (const Choice &choice : field.kind.choices)
        options.append({choice.id, choice.detail ? choice.title + QStringLiteral(" · ") + *choice.detail : choice.title});
    return options;
}

// The message is the first one present of save error, problem and storage note, and is empty when
// there is none. The symbol looks only at the problem; a save error shows in `isError`.
Footer footer(const std::optional<QString> &saveError, const std::optional<QString> &problem,
              const std::optional<QString> &storageNote)
{
    Footer result;
    result.symbol = problem ? QStringLiteral("info") : QStringLiteral("key");
    result.isError = saveError.has_value();
    if (saveError)
        result.message = *saveError;
    else if (problem)
        result.message = *problem;
    else if (storageNote)
        result.message = *storageNote;
    return result;
}

// The first secret field decides, even when its label fits none of the words and gives "secret".
// The order of the tests matters when a label holds several: "Token key" gives "token".
std::optional<QString> secretNoun(const QList<ConnectorField> &fields)
{
    for (const ConnectorField &field : fields) {
        if (field.kind.type != ConnectorField::Kind::Type::secret)
            continue;
        const QString label = field.label.toLower();
        if (label.contains(QStringLiteral("password")))
            return QStringLiteral("password");
        if (label.contains(QStringLiteral("token")))
            return QStringLiteral("token");
        if (label.contains(QStringLiteral("key")))
            return QStringLiteral("key");
        return QStringLiteral("secret");
    }
    return std::nullopt;
}

// A refusal outranks a problem found in the connector itself. With a problem and a password field,
// the state reads "Needs a password" and the problem becomes the help text.
TokenState tokenState(const Connector &connector, bool refused, const QList<ConnectorField> &fields)
{
    if (refused)
        return {QStringLiteral("Token refused"), QStringLiteral("error"),
                QStringLiteral("Its provider refused the token at the last check. It may have expired or been revoked.")};
    const auto noun = secretNoun(fields);
    if (connector.problem) {
        const QString needs = noun ? QStringLiteral("Needs a ") + *noun : QStringLiteral("Needs setting up");
        return {needs, QStringLiteral("warning"), *connector.problem};
    }
    QString help;
    if (!noun)
        help = QStringLiteral("Needs nothing to sign in.");
    else
        help = QStringLiteral("Signs in with the ") + *noun + QStringLiteral(" kept in your keyring.");
    return {QStringLiteral("Ready"), QStringLiteral("ok"), help};
}

QString usage(qsizetype monitors)
{
    if (monitors == 0)
        return QStringLiteral("No monitors");
    if (monitors == 1)
        return QStringLiteral("Used by 1 monitor");
    return QStringLiteral("Used by ") + QString::number(monitors) + QStringLiteral(" monitors");
}

// Zero takes the plural: "0 connectors".
QString connectorCount(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 connector") : QString::number(count) + QStringLiteral(" connectors");
}

// Deleting the default with an heir splits the monitors: those naming it stop, those naming none
// move to the heir. An heir is ignored when the connector is not the default, and a default
// without one gets the plain sentence. For 3 monitors and no heir: "3 monitors run on it. They
// stop until you pick another connector."
QString consequence(qsizetype monitors, bool isDefault, const std::optional<QString> &heir,
                    const std::optional<QString> &secret)
{
    QString text;
    if (monitors == 0) {
        text = QStringLiteral("No monitor runs on it.");
    } else {
        text = monitors == 1 ? QStringLiteral("1 monitor runs") : QString::number(monitors) + QStringLiteral(" monitors run");
        text += QStringLiteral(" on it. ");
        if (isDefault && heir)
            text += QStringLiteral("Those naming it stop until you pick another connector; those naming none move to ")
                    + *heir + QStringLiteral(", the new default.");
        else
            text += QStringLiteral("They stop until you pick another connector.");
    }
    // Starts with a space because it follows a finished sentence in each case.
    if (secret)
        text += QStringLiteral(" Its ") + *secret + QStringLiteral(" is deleted with it.");
    return text;
}

// Falls back from the connector's detail to the catalogue name, then to the bare provider id.
QString sheetSubtitle(const Connector &connector)
{
    if (connector.detail)
        return *connector.detail;
    const auto entry = ProviderEntry::named(connector.provider);
    return entry ? entry->name : connector.provider;
}

} // namespace ConnectorFormRules
