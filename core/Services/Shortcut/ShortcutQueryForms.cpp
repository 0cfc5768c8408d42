#include "Services/Shortcut/ShortcutQueryForms.h"

#include "Services/Shortcut/ShortcutMonitors.h"

using namespace Qt::StringLiterals;

const QStringList &ShortcutStateForm::windows() { return ShortcutStateFilters::windows(); }
QString ShortcutStateForm::label(const QString &window) { return TimeWindow::words(window); }

ShortcutStateForm ShortcutStateForm::read(const QString &query)
{
    const ShortcutStateFilters read = ShortcutStateFilters::reading(ShortcutRequests::oneLine(query));
    return ShortcutStateForm{read.state, read.within};
}

const QStringList &ShortcutIterationForm::windows() { return ShortcutIterationFilters::windows(); }
QString ShortcutIterationForm::label(const QString &window) { return TimeWindow::words(window); }

ShortcutIterationForm ShortcutIterationForm::read(const QString &query)
{
    return ShortcutIterationForm{ShortcutIterationFilters(ShortcutRequests::oneLine(query)).within};
}
