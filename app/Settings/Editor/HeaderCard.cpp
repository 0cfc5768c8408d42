// The header card: the monitor's name and the connector it runs on.
#include "Settings/Editor/MonitorEditorModel.h"

#include "Settings/Monitors/MonitorExamples.h"

bool HeaderCard::isOpen() const
{
    return m_page.m_open;
}

bool HeaderCard::isNew() const
{
    return m_page.m_isNew;
}

QString HeaderCard::filePath() const
{
    return m_page.m_path;
}

QString HeaderCard::kindId() const
{
    return m_page.m_kind.id;
}

QString HeaderCard::kindTitle() const
{
    return m_page.m_kind.title;
}

QString HeaderCard::openProblem() const
{
    return m_page.m_openProblem;
}

QString HeaderCard::title() const
{
    return m_page.m_draft.name;
}

QString HeaderCard::connection() const
{
    return m_page.m_draft.connection.value_or(QString());
}

QString HeaderCard::connectionProblem() const
{
    return m_page.connectionProblemText().value_or(QString());
}

QString HeaderCard::providerId() const
{
    return m_page.m_kind.provider;
}

// Falls back to the provider's id from the kind while no provider object is set, so there is still
// a name to show.
QString HeaderCard::providerName() const
{
    if (m_page.m_provider)
        return m_page.m_provider->name();
    return m_page.m_kind.provider;
}

// The first row's value is empty, which setConnection stores as no connector. The default
// connector is also listed under its own name, and picking that row stores the name.
QVariantList HeaderCard::connectionOptions() const
{
    QVariantList options;
    QString label = QStringLiteral("Default");
    // The first connector marked as default gives the label, "Default (work)" for one named work;
    // with none marked it stays "Default".
    for (const Connector &connector : m_page.m_connectors)
        if (connector.isDefault) {
            label = QStringLiteral("Default (") + connector.name + QStringLiteral(")");
            break;
        }
    options.append(option(QString(), label));
    for (const Connector &connector : m_page.m_connectors)
        options.append(option(connector.name, connector.name));
    return options;
}

void HeaderCard::setTitle(const QString &title)
{
    // An unchanged name returns early, so a field that writes back what it was given makes no
    // edit.
    if (title == m_page.m_draft.name)
        return;
    m_page.editDraft([&](MonitorDraft &d) { d.name = title; });
}

QString HeaderCard::titlePlaceholder() const
{
    const QList<MonitorExample> examples = MonitorExample::of(m_page.m_kind.id);
    return examples.isEmpty() ? QStringLiteral("Big orders") : examples.first().title;
}

void HeaderCard::setConnection(const QString &name)
{
    // Empty becomes nullopt before the comparison, so choosing Default on a draft without a
    // connector counts as no change.
    const std::optional<QString> value = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    if (value == m_page.m_draft.connection)
        return;
    m_page.editDraft([&](MonitorDraft &d) { d.connection = value; });
}
