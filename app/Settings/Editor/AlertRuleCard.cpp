// The alert card: what raises an alert, and the sound it makes.
#include "Settings/Editor/MonitorEditorModel.h"

#include "Settings/Editor/EditorWords.h"

// Translates the alert rule between the page's typed values and the strings QML menus use, and
// handles the sound. Trigger, comparison and threshold sit on the page itself, so their setters
// assign them and then call touched; the sound is in the draft and goes through editDraft. Each
// setter returns early when nothing would change.
QString AlertRuleCard::trigger() const
{
    return m_page.m_trigger == MonitorEditorModel::Trigger::count ? QStringLiteral("count") : QStringLiteral("newRows");
}

bool AlertRuleCard::triggerLocked() const
{
    // A kind that names an alert column has its trigger fixed, and setTrigger then ignores every
    // request.
    return m_page.m_kind.alertColumn.has_value();
}

QString AlertRuleCard::comparison() const
{
    return AlertRule::symbol(m_page.m_comparison);
}

qint64 AlertRuleCard::threshold() const
{
    return m_page.m_threshold;
}

QString AlertRuleCard::sound() const
{
    return m_page.m_draft.sound.value_or(QString());
}

void AlertRuleCard::setTrigger(const QString &trigger)
{
    // Any string other than "count" is taken as newRows.
    const MonitorEditorModel::Trigger value = trigger == QLatin1String("count") ? MonitorEditorModel::Trigger::count : MonitorEditorModel::Trigger::newRows;
    if (value == m_page.m_trigger || triggerLocked())
        return;
    m_page.m_trigger = value;
    m_page.touched();
}

QVariantList AlertRuleCard::triggerOptions() const
{
    return {option(QStringLiteral("newRows"), EditorWords::newRowsLabel(m_page.m_kind)),
            option(QStringLiteral("count"), EditorWords::countLabel(m_page.m_kind))};
}

void AlertRuleCard::setComparison(const QString &symbol)
{
    const auto value = AlertRule::comparisonFromSymbol(symbol);
    // A symbol that matches no comparison is ignored and the current one stays.
    if (!value || *value == m_page.m_comparison)
        return;
    m_page.m_comparison = *value;
    m_page.touched();
}

QVariantList AlertRuleCard::comparisonOptions() const
{
    QVariantList options;
    for (AlertRule::Comparison comparison : AlertRule::allComparisons())
        options.append(option(AlertRule::symbol(comparison), AlertRule::label(comparison)));
    return options;
}

QString AlertRuleCard::comparisonLabel() const
{
    return EditorWords::comparisonFieldLabel(m_page.m_kind);
}

void AlertRuleCard::setThreshold(qint64 threshold)
{
    if (threshold == m_page.m_threshold)
        return;
    m_page.m_threshold = threshold;
    m_page.touched();
}

void AlertRuleCard::setSound(const QString &sound)
{
    // The empty string is the value of the None option. It is stored as no sound at all, and
    // sound() turns that back into an empty string, so the menu finds its entry again.
    const std::optional<QString> value = sound.isEmpty() ? std::nullopt : std::optional<QString>(sound);
    if (value == m_page.m_draft.sound)
        return;
    m_page.editDraft([&](MonitorDraft &d) { d.sound = value; });
}

QVariantList AlertRuleCard::soundOptions() const
{
    QVariantList options{option(QString(), QStringLiteral("None"))};
    // Without a sounds service the list holds None and, if set, the draft's own sound.
    QStringList names = m_page.m_services.sounds ? m_page.m_services.sounds() : QStringList();
    // A sound the file names that this computer lacks is still shown.
    if (m_page.m_draft.sound && !names.contains(*m_page.m_draft.sound))
        names.append(*m_page.m_draft.sound);
    for (const QString &name : names)
        options.append(option(name, name));
    return options;
}

void AlertRuleCard::playSound()
{
    // Does nothing unless a sound is chosen and a play service is set.
    if (m_page.m_draft.sound && m_page.m_services.play)
        m_page.m_services.play(*m_page.m_draft.sound);
}
