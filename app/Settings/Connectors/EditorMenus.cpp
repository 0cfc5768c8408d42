/*
 * Works out the words and preset lists a monitor editor shows, as free functions that keep no
 * state between calls. Both menus go through one builder, which merges the current value into the
 * presets and labels each number. The singleton's methods at the end turn those typed lists into
 * maps QML can read.
 */
#include "Settings/Connectors/EditorMenus.h"

#include "Support/Text.h"

#include <algorithm>

namespace EditorMenuRules {

namespace {

// The current value joins the presets so that a menu has a row for it: with 25 minutes stored, the
// row 25 appears between 20 and 30.
QList<Option> editorMenuOptions(QList<int> values, int current, QString (*label)(int))
{
    values.append(current);
    std::sort(values.begin(), values.end());
    // std::unique drops only neighbouring equals, so the sort must come first. A current value of
    // 30 stands in the list twice until here.
    values.erase(std::unique(values.begin(), values.end()), values.end());
    QList<Option> options;
    for (int value : values)
        options.append({value, label(value)});
    return options;
}

} // namespace

QString chipTitle(const QString &option)
{
    return Text::wordsOfIdentifier(option);
}

bool chipDisabled(bool keepsOne, bool chosen, qsizetype chosenCount)
{
    // With two options chosen neither chip is dimmed; unchosen chips stay clickable in every case.
    return keepsOne && chosen && chosenCount == 1;
}

QString minutesLabel(int minutes)
{
    // One of anything is singular: "1 minute", never "1 minutes".
    if (minutes < 60)
        return QString::number(minutes) + (minutes == 1 ? QStringLiteral(" minute") : QStringLiteral(" minutes"));
    // Takes out everything but whole hours, so the divisions below are exact: 100 gives 1 and 40,
    // while 120 falls through to "2 hours".
    if (minutes % 60 != 0)
        return QString::number(minutes / 60) + QStringLiteral(" h ") + QString::number(minutes % 60) + QStringLiteral(" min");
    if (minutes == 60)
        return QStringLiteral("1 hour");
    return QString::number(minutes / 60) + QStringLiteral(" hours");
}

QString daysLabel(int days)
{
    // Zero and one get words of their own, so the plural "days" starts at 2.
    if (days == 0)
        return QStringLiteral("Today");
    if (days == 1)
        return QStringLiteral("Today or tomorrow");
    return QStringLiteral("Within ") + QString::number(days) + QStringLiteral(" days");
}

QList<Option> stuckAfterOptions(int current)
{
    return editorMenuOptions({5, 10, 15, 20, 30, 45, 60, 90, 120, 180, 360, 720}, current, &minutesLabel);
}

QList<Option> dueWindowOptions(int current)
{
    return editorMenuOptions({0, 1, 2, 3, 7, 14}, current, &daysLabel);
}

QString gitHubRepositoriesMissing(const QStringList &names)
{
    return QStringLiteral("This token can't see ") + names.join(QStringLiteral(", "))
           + QStringLiteral(". A public repository still works; for a private one, add it under Repository access on "
                            "the token's page on GitHub.");
}

bool gitHubRepositoriesApplies(const QString &token)
{
    // Any slash is enough; the text on either side of it is not looked at.
    return token.contains(u'/');
}

} // namespace EditorMenuRules

namespace {

QVariantList editorMenuVariants(const QList<EditorMenuRules::Option> &options)
{
    QVariantList list;
    // The keys "value" and "label" are what QML reads, so renaming one here means renaming it
    // there.
    for (const EditorMenuRules::Option &option : options)
        list.append(QVariantMap{{QStringLiteral("value"), option.value}, {QStringLiteral("label"), option.label}});
    return list;
}

} // namespace

QVariantList EditorMenus::stuckAfterOptions(int current) const
{
    return editorMenuVariants(EditorMenuRules::stuckAfterOptions(current));
}

QVariantList EditorMenus::dueWindowOptions(int current) const
{
    return editorMenuVariants(EditorMenuRules::dueWindowOptions(current));
}

#include "moc_EditorMenus.cpp"
