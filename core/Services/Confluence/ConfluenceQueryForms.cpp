/*
 * Turns the query text of the mentions and tasks monitors into checked fields. Each parse has
 * KeyValueFilters split the text under the keys it names, then passes the result through spaceKeys
 * and choice, which throw ConfluenceError::invalid at the first bad value, so a form that comes
 * back holds accepted words or defaults. Windows stay as text such as "7d" until days() or
 * dueDays() turns them into numbers.
 */
#include "Services/Confluence/ConfluenceQueryForms.h"

#include "Connectors/QueryForms.h"
#include "Services/Confluence/ConfluenceClient.h"

#include <QtCore/QRegularExpression>

using namespace Qt::StringLiterals;

QStringList ConfluenceQueryWords::spaceKeys(const KeyValueFilters &filters)
{
    // "ENG" and "~ab_1" match; an empty value or "my-space" does not.
    static const QRegularExpression key(u"^~?[A-Za-z0-9_]+$"_s);
    const QStringList values = filters.values.value(u"space"_s);
    for (const QString &value : values) {
        if (!key.match(value).hasMatch())
            throw ConfluenceError::invalid(u"space:"_s + value
                                           + u" is not a space key, like space:ENG (a personal space's starts with ~)."_s);
    }
    return values;
}

std::optional<QString> ConfluenceQueryWords::choice(const KeyValueFilters &filters, const QString &key,
                                                    const QStringList &allowed)
{
    const std::optional<QString> value = filters.first(key);
    if (!value)
        return std::nullopt;
    // Folding lets "within:7D" pass as "7d"; it also means that entries of `allowed` must be lower
    // case to match.
    const QString word = value->toLower();
    if (!allowed.contains(word))
        throw ConfluenceError::invalid(key + u':' + word + u" is not one of "_s + KeyValueFilters::list(allowed) + u'.');
    return word;
}

namespace {

// Cuts off the last character and reads the rest: "14d" gives 14. The unit is not checked, so it
// relies on the windows being day counts. Empty text, or "d" alone, gives nothing.
std::optional<int> confluenceWindowDays(const QString &window)
{
    if (window.isEmpty())
        return std::nullopt;
    bool ok = false;
    const int days = window.left(window.size() - 1).toInt(&ok);
    return ok ? std::optional<int>(days) : std::nullopt;
}

} // namespace

const QStringList &ConfluenceMentionsForm::lookbacks()
{
    static const QStringList list{u"1d"_s, u"3d"_s, u"7d"_s, u"14d"_s, u"30d"_s};
    return list;
}

ConfluenceMentionsForm ConfluenceMentionsForm::parse(const QString &text)
{
    const auto filters = KeyValueFilters::parse<ConfluenceError>(text, {u"space"_s, u"within"_s}, {u"space"_s}, {},
                                                                 u"space:ENG"_s);
    ConfluenceMentionsForm form;
    form.spaces = ConfluenceQueryWords::spaceKeys(filters);
    form.within = ConfluenceQueryWords::choice(filters, u"within"_s, lookbacks()).value_or(defaultLookback());
    return form;
}

// `within` can be set without parse, so unreadable text falls back to the same 7 as
// defaultLookback().
int ConfluenceMentionsForm::days() const { return confluenceWindowDays(within).value_or(7); }

QString ConfluenceMentionsForm::label(const QString &window)
{
    const int days = confluenceWindowDays(window).value_or(0);
    return QString::number(days) + (days == 1 ? u" day"_s : u" days"_s);
}

const QStringList &ConfluenceTasksForm::statuses()
{
    static const QStringList list{u"open"_s, u"overdue"_s};
    return list;
}

const QStringList &ConfluenceTasksForm::dueWindows()
{
    static const QStringList list{u"1d"_s, u"3d"_s, u"7d"_s};
    return list;
}

ConfluenceTasksForm ConfluenceTasksForm::parse(const QString &text)
{
    const auto filters = KeyValueFilters::parse<ConfluenceError>(text, {u"space"_s, u"status"_s, u"due-within"_s},
                                                                 {u"space"_s}, {}, u"space:ENG"_s);
    ConfluenceTasksForm form;
    form.spaces = ConfluenceQueryWords::spaceKeys(filters);
    form.status = ConfluenceQueryWords::choice(filters, u"status"_s, statuses()).value_or(defaultStatus());
    // An absent key becomes empty text, for which dueDays() gives nothing rather than 0.
    form.dueWithin = ConfluenceQueryWords::choice(filters, u"due-within"_s, dueWindows()).value_or(QString());
    // Tested once the default status is filled in, so "due-within:3d" alone passes as open.
    if (form.status == u"overdue"_s && !form.dueWithin.isEmpty())
        throw ConfluenceError::invalid(u"due-within: is for open tasks; overdue ones are already due."_s);
    return form;
}

std::optional<int> ConfluenceTasksForm::dueDays() const { return confluenceWindowDays(dueWithin); }
