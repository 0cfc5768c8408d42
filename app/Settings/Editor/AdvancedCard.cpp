// The advanced section: what names a row, the alert's line, where the query
// runs and what its checks may cost.
#include "Settings/Editor/MonitorEditorModel.h"

#include "Settings/Editor/EditorWords.h"

// Puts the draft's advanced fields before QML and takes edits back, with labels, hints and a
// one-line summary beside them. The card keeps no copy of its own: getters read the page each
// time, and draft edits go through the page's editDraft. Whether the section is open is a flag on
// the page, outside the draft. Wording depends on the monitor's kind, while the place fields and
// the standing cost note depend on the dialect of the page's warehouse provider, which can be
// null.
bool AdvancedCard::showsAdvanced() const
{
    return m_page.m_showsAdvanced;
}

bool AdvancedCard::identityShown() const
{
    return m_page.m_trigger == MonitorEditorModel::Trigger::newRows;
}

QString AdvancedCard::keyColumns() const
{
    return m_page.m_draft.keyColumns;
}

QString AdvancedCard::linePlaceholder() const
{
    return m_page.m_kind.rowLine;
}

QString AdvancedCard::lineTemplate() const
{
    return m_page.m_draft.title;
}

bool AdvancedCard::hasWarehouse() const
{
    return m_page.warehouse() != nullptr;
}

bool AdvancedCard::costIsWarning() const
{
    // While the page holds no cost, costText falls back to a note or to nothing, and neither
    // counts as a warning.
    return m_page.m_cost && m_page.m_cost->isWarning;
}

void AdvancedCard::setShowsAdvanced(bool shows)
{
    if (shows == m_page.m_showsAdvanced)
        return;
    m_page.m_showsAdvanced = shows;
    // The flag is set without going through editDraft, so the card has to signal for itself; true
    // skips the comparison with the values last shown.
    refresh(true);
}

QStringList AdvancedCard::customised() const
{
    EditorWords::Customised values;
    values.countsIdentity = m_page.m_trigger == MonitorEditorModel::Trigger::newRows;
    values.keyColumns = m_page.m_draft.keyColumns;
    values.title = m_page.m_draft.title;
    // Without a warehouse provider the dialect stays as Customised starts it, while the place
    // values below are handed over either way.
    if (const SQLWarehouseProvider *sql = m_page.warehouse())
        values.dialect = sql->dialect();
    values.warehouse = m_page.m_draft.warehouse;
    values.database = m_page.m_draft.database;
    values.schema = m_page.m_draft.schema;
    return EditorWords::customised(m_page.m_kind, values);
}

QString AdvancedCard::advancedSummary() const
{
    return customised().join(QStringLiteral(", "));
}

QString AdvancedCard::identityLabel() const
{
    return EditorWords::identityLabel(m_page.m_kind);
}

QString AdvancedCard::identityPlaceholder() const
{
    return EditorWords::identityPlaceholder(m_page.m_kind);
}

QString AdvancedCard::identityHint() const
{
    return EditorWords::identityHint(m_page.m_kind);
}

void AdvancedCard::setKeyColumns(const QString &text)
{
    // Text equal to the draft's returns here, so a field writing back what it was just shown does
    // not count as an edit.
    if (text == m_page.m_draft.keyColumns)
        return;
    m_page.editDraft([&](MonitorDraft &d) { d.keyColumns = text; });
}

QString AdvancedCard::lineLabel() const
{
    return EditorWords::lineLabel(m_page.m_kind);
}

QString AdvancedCard::lineHint() const
{
    return EditorWords::lineHint(m_page.m_kind);
}

void AdvancedCard::setLineTemplate(const QString &text)
{
    if (text == m_page.m_draft.title)
        return;
    m_page.editDraft([&](MonitorDraft &d) { d.title = text; });
}

QVariantList AdvancedCard::placeFields() const
{
    const SQLWarehouseProvider *sql = m_page.warehouse();
    if (!sql)
        return {};
    const SQLDialect dialect = sql->dialect();
    const SQLPlace place = m_page.defaults();
    const QString fallback = QStringLiteral("Connector's default");
    QVariantList fields;
    // The placeholder tells what applies while the value is blank: the place's default, or the
    // fallback wording when that optional holds nothing.
    auto field = [&](const QString &id, const QString &label, const QString &value, const std::optional<QString> &placeholder) {
        fields.append(QVariantMap{{QStringLiteral("id"), id},
                                  {QStringLiteral("label"), label},
                                  {QStringLiteral("value"), value},
                                  {QStringLiteral("placeholder"), placeholder.value_or(fallback)}});
    };
    // Warehouse and schema appear only when the dialect has a label for them, database always. A
    // dialect with a schema but no warehouse gives two fields, database and then schema.
    if (dialect.warehouse)
        field(QStringLiteral("warehouse"), *dialect.warehouse, m_page.m_draft.warehouse, place.warehouse);
    field(QStringLiteral("database"), dialect.database, m_page.m_draft.database, place.database);
    if (dialect.schema)
        field(QStringLiteral("schema"), *dialect.schema, m_page.m_draft.schema, place.schema);
    return fields;
}

void AdvancedCard::setPlace(const QString &field, const QString &value)
{
    m_page.editDraft([&](MonitorDraft &d) {
        // These names are the ids placeFields hands out, so both lists must change together. A
        // name outside them leaves the three values as they were.
        if (field == QLatin1String("warehouse"))
            d.warehouse = value;
        else if (field == QLatin1String("database"))
            d.database = value;
        else if (field == QLatin1String("schema"))
            d.schema = value;
    });
}

QString AdvancedCard::costText() const
{
    // A cost held by the page wins over the dialect's general note; with no cost and no provider
    // the text is empty.
    if (m_page.m_cost)
        return m_page.m_cost->text;
    if (const SQLWarehouseProvider *sql = m_page.warehouse())
        return sql->dialect().costNote;
    return QString();
}
