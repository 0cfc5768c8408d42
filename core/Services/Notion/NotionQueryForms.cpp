/*
 * Fills the editor's forms from query text. Each form uses NotionQuery::reading with the words of
 * its own kind, which skips the final checks.
 */
#include "Services/Notion/NotionQueryForms.h"

#include "Services/Notion/NotionMonitors.h"
#include "Support/Times.h"

using namespace Qt::StringLiterals;

NotionRowsForm NotionRowsForm::read(const QString &text)
{
    const NotionQuery read = NotionQuery::reading(text, NotionQuery::rows());
    // Values go in by position, so they must follow the order in which the struct declares its
    // three strings; a swap would still compile.
    return NotionRowsForm{read.source, read.person.value_or(QString()), read.filter};
}

const QStringList &NotionEditedForm::windows()
{
    static const QStringList words{u"1h"_s, u"6h"_s, u"24h"_s, u"7d"_s};
    return words;
}

QString NotionEditedForm::label(const QString &window) { return TimeWindow::words(window); }

NotionEditedForm NotionEditedForm::read(const QString &text)
{
    const NotionQuery read = NotionQuery::reading(text, NotionQuery::edited());
    NotionEditedForm form;
    form.source = read.source;
    form.person = read.person.value_or(QString());
    form.filter = read.filter;
    // Text without a window shows the form's default, 24h.
    form.within = read.within.value_or(defaultWindow());
    form.othersOnly = read.othersOnly;
    return form;
}

NotionCommentsForm NotionCommentsForm::read(const QString &text)
{
    const NotionQuery read = NotionQuery::reading(text, NotionQuery::comments());
    return NotionCommentsForm{read.pages, read.othersOnly};
}
