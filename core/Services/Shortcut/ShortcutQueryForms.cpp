#include "Services/Shortcut/ShortcutQueryForms.h"

#include "Services/Shortcut/ShortcutMonitors.h"

using namespace Qt::StringLiterals;

const QStringList &ShortcutStateForm::windows() { return ShortcutStateFilters::windows(); }
QString ShortcutStateForm::label(const QString &window) { return TimeWindow::words(window); }

std::optional<ShortcutStateForm> ShortcutStateForm::fromQuery(const QString &query)
{
    try {
        const ShortcutStateFilters read = ShortcutStateFilters::reading(ShortcutRequests::oneLine(query));
        return ShortcutStateForm{read.state, read.within};
    } catch (const QuenlarkError &) {
        return std::nullopt;
    }
}

QString ShortcutStateForm::query() const
{
    KeyValueQueryForms::Words words;
    words.add(KeyValueQueryForms::word(u"state"_s, state));
    if (within != defaultWindow())
        words.add(KeyValueQueryForms::word(u"within"_s, within));
    return words.text();
}

const QStringList &ShortcutIterationForm::windows() { return ShortcutIterationFilters::windows(); }
QString ShortcutIterationForm::label(const QString &window) { return TimeWindow::words(window); }

std::optional<ShortcutIterationForm> ShortcutIterationForm::fromQuery(const QString &query)
{
    try {
        return ShortcutIterationForm{ShortcutIterationFilters(ShortcutRequests::oneLine(query)).within};
    } catch (const QuenlarkError &) {
        return std::nullopt;
    }
}

QString ShortcutIterationForm::query() const
{
    return KeyValueQueryForms::word(u"within"_s, within).value_or(QString());
}
