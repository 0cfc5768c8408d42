/*
 * Matches offered choices against typed text and saved ids: suggestions narrows the offer while
 * keeping its order, idFor turns a title into its id, and unlisted picks out saved ids that are
 * not on offer.
 */
#include "Connectors/Choices.h"

#include "Support/Text.h"

#include <QtCore/QSet>

size_t qHash(const ChoiceList &list, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, list.name);
    seed = combine(seed, list.search);
    for (auto each = list.within.cbegin(); each != list.within.cend(); ++each) {
        seed = combine(seed, each.key());
        seed = combine(seed, each.value());
    }
    return seed;
}

ChoiceListing::~ChoiceListing() = default;
JSONSampling::~JSONSampling() = default;

namespace Choices {

QList<Choice> suggestions(const QList<Choice> &offered, const QString &typed, const QStringList &excluding)
{
    const QString text = Text::trimmedSpacesAndTabs(typed);
    QList<Choice> result;
    for (const Choice &choice : offered) {
        // Exclusion compares ids exactly, while the search below ignores case.
        if (excluding.contains(choice.id, Qt::CaseSensitive))
            continue;
        if (text.isEmpty() || choice.title.contains(text, Qt::CaseInsensitive)
            || choice.id.contains(text, Qt::CaseInsensitive))
            result.append(choice);
    }
    return result;
}

QString idFor(const QString &text, const QList<Choice> &offered)
{
    for (const Choice &choice : offered) {
        // The whole title must match; if titles repeat, the first one's id is returned.
        if (choice.title.compare(text, Qt::CaseInsensitive) == 0)
            return choice.id;
    }
    // Text that matches no title is itself taken as the id, unchanged.
    return text;
}

QStringList unlisted(const QStringList &saved, const QList<Choice> &offered)
{
    QSet<QString> known;
    for (const Choice &choice : offered)
        known.insert(choice.id.toLower());
    QStringList result;
    for (const QString &id : saved) {
        // Ids that differ only in case count as the same; the ones returned keep their saved
        // spelling and order.
        if (!known.contains(id.toLower()))
            result.append(id);
    }
    return result;
}

} // namespace Choices
