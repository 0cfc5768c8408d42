// The query body card: the query's text, the key:value form over it, the
// table check of a validation kind and the tables line.
#include "Settings/Editor/MonitorEditorModel.h"

#include "Settings/Monitors/MonitorExamples.h"

QString QueryBodyCard::text() const
{
    return m_page.queryText();
}

void QueryBodyCard::setText(const QString &text)
{
    m_page.setQueryText(text);
}

QString QueryBodyCard::hint() const
{
    return m_page.m_kind.queryHint.value_or(QString());
}

bool QueryBodyCard::formReadable() const
{
    return m_page.formReadable();
}

bool QueryBodyCard::asText() const
{
    // Text shows when the user chose it, or when the form cannot read the query and is not being
    // held. A held form stays open over unreadable text, but an explicit choice of text still
    // wins.
    return m_page.m_asText || (!m_page.formReadable() && !m_page.m_formHeld);
}

QString QueryBodyCard::ruleTable() const
{
    return m_page.m_rule.table;
}

QString QueryBodyCard::ruleColumn() const
{
    return m_page.m_rule.column;
}

QString QueryBodyCard::ruleCondition() const
{
    return ValidationRule::rawValue(m_page.m_rule.condition);
}

QString QueryBodyCard::ruleValue() const
{
    return m_page.m_rule.value;
}

bool QueryBodyCard::ruleTakesValue() const
{
    return ValidationRule::takesValue(m_page.m_rule.condition);
}

bool QueryBodyCard::ruleComplete() const
{
    return m_page.m_rule.isComplete();
}

QStringList QueryBodyCard::tables() const
{
    // The shown round starts at -1 and the current one at 0, so the first read asks. Later reads
    // ask again only after an edit has moved the round on; until an answer is in, the list last
    // shown is returned.
    if (m_page.m_shownTablesRound != m_page.m_tablesRound)
        m_page.askTables();
    return m_page.m_shownTables;
}

QVariantList QueryBodyCard::examples() const
{
    QVariantList made;
    for (const MonitorExample &example : MonitorExample::of(m_page.m_kind.id))
        if (!example.rule)
            made.append(QVariantMap{{QStringLiteral("id"), example.id()},
                                    {QStringLiteral("title"), example.title},
                                    {QStringLiteral("query"), example.query}});
    return made;
}

void QueryBodyCard::chooseExample(const QString &query)
{
    // Released before the text is replaced, so that asText() judges the new query by whether the
    // form can read it. The false says the text did not come from the code editor.
    m_page.m_formHeld = false;
    m_page.setQuery(query, false);
}

QString QueryBodyCard::title() const
{
    if (m_page.m_raw)
        return QStringLiteral("Monitor file");
    return m_page.m_provider ? QueryStyle::of(m_page.m_kind, *m_page.m_provider).title(m_page.m_provider->queryLanguage()) : QString();
}

QString QueryBodyCard::subtitle() const
{
    if (m_page.m_raw || !m_page.m_provider)
        return QString();
    return QueryStyle::of(m_page.m_kind, *m_page.m_provider).subtitle().value_or(QString());
}

QString QueryBodyCard::styleName() const
{
    // The provider is tested before it is dereferenced; a raw file or an absent provider counts as
    // free text.
    return m_page.m_provider && !m_page.m_raw ? QueryStyle::of(m_page.m_kind, *m_page.m_provider).name() : QStringLiteral("freeText");
}

// The order decides: a raw file comes first, then the query style, and the registered form last,
// so a kind with SQL style gives "sql" even if it has a form row. "form" names the kind's body
// only; asText() tells whether it is currently edited as text.
QString QueryBodyCard::body() const
{
    if (m_page.m_raw)
        return QStringLiteral("file");
    if (!m_page.m_provider)
        return QStringLiteral("text");
    const QueryStyle style = QueryStyle::of(m_page.m_kind, *m_page.m_provider);
    if (style.isSQL())
        return QStringLiteral("sql");
    if (style.isValidation())
        return QStringLiteral("validation");
    if (m_page.keyValueBody())
        return QStringLiteral("form");
    return QStringLiteral("text");
}

QString QueryBodyCard::placeholder() const
{
    if (body() == QLatin1String("sql"))
        return QStringLiteral("SELECT *\nFROM orders\nWHERE amount > 10000");
    return m_page.m_kind.queryPlaceholder;
}

QString QueryBodyCard::fieldsSource() const
{
    const auto found = m_page.keyValueBody();
    // The table holds bare file names such as GitHubRunsFields.qml, so the resource folder is put
    // in front. A kind without a form gives an empty string.
    return found ? QStringLiteral("qrc:/qt/qml/Quenlark/Settings/") + found->fields : QString();
}

QString QueryBodyCard::formNote() const
{
    // Does not look at the hold, so this note can appear while a held form is still open.
    if (!m_page.formReadable())
        return QStringLiteral("The form cannot show this query: it uses a filter or value the fields do not have.");
    return hint();
}

void QueryBodyCard::editAsText()
{
    if (m_page.m_asText)
        return;
    // Only the view changes, not the draft, so the page is published directly instead of being
    // marked as touched.
    m_page.m_asText = true;
    m_page.publish();
}

void QueryBodyCard::editAsForm()
{
    // Refused while the form cannot read the text, as there would be no fields to show.
    if (!m_page.formReadable() || !m_page.m_asText)
        return;
    m_page.m_asText = false;
    // The query may have changed while it was edited as text, so the remembered fields are read
    // afresh before the cards update.
    m_page.m_lastForm = m_page.form();
    m_page.publish();
}

void QueryBodyCard::setRuleTable(const QString &text)
{
    // Each rule setter changes one field in a copy and passes the whole rule to setRule(); writing
    // to m_rule here would bypass it.
    ValidationRule rule = m_page.m_rule;
    rule.table = text;
    m_page.setRule(rule);
}

void QueryBodyCard::setRuleColumn(const QString &text)
{
    ValidationRule rule = m_page.m_rule;
    rule.column = text;
    m_page.setRule(rule);
}

void QueryBodyCard::setRuleCondition(const QString &raw)
{
    // An unknown word leaves the rule as it was. For a known one only the condition changes in the
    // copy, so a typed value is still passed on even if the new condition takes none.
    const auto condition = ValidationRule::conditionFromRawValue(raw);
    if (!condition)
        return;
    ValidationRule rule = m_page.m_rule;
    rule.condition = *condition;
    m_page.setRule(rule);
}

void QueryBodyCard::setRuleValue(const QString &text)
{
    ValidationRule rule = m_page.m_rule;
    rule.value = text;
    m_page.setRule(rule);
}

QVariantList QueryBodyCard::ruleConditionOptions() const
{
    QVariantList options;
    for (ValidationRule::Condition condition : ValidationRule::allConditions())
        options.append(option(ValidationRule::rawValue(condition), ValidationRule::label(condition)));
    return options;
}

QString QueryBodyCard::ruleSQL() const
{
    // Taken from the draft as it would be saved, not from the stored draft text. An incomplete
    // rule gives an empty string.
    return m_page.m_rule.isComplete() ? m_page.current().sql : QString();
}
