#include "Services/Airtable/AirtableQueryForms.h"

#include "Services/Airtable/AirtableMonitors.h"
#include "Support/Times.h"

using namespace Qt::StringLiterals;

AirtableRecordsForm AirtableRecordsForm::read(const QString &text)
{
    const AirtableQuery read = AirtableQuery::reading(text, AirtableQuery::records());
    return AirtableRecordsForm{read.base, read.table, read.view.value_or(QString()), read.formula};
}

const QStringList &AirtableChangesForm::windows()
{
    static const QStringList words{u"1h"_s, u"6h"_s, u"24h"_s, u"7d"_s};
    return words;
}

QString AirtableChangesForm::label(const QString &window) { return TimeWindow::words(window); }

AirtableChangesForm AirtableChangesForm::read(const QString &text)
{
    const AirtableQuery read = AirtableQuery::reading(text, AirtableQuery::changed());
    return AirtableChangesForm{read.base, read.table, read.view.value_or(QString()), read.formula,
                               read.within.value_or(defaultWindow())};
}
