/*
 * Builds a display copy of an item by passing its one-line texts through Text::shown. The two
 * lambdas do the work in place on the copy, so the caller's item stays unchanged.
 */
#include "Connectors/ShownItem.h"

#include "Connectors/Items.h"
#include "Support/ShownText.h"

ItemDetail shownItem(const ItemDetail &item)
{
    ItemDetail out = item;
    const auto clean = [](QString &text) { text = Text::shown(text); };
    // An absent text stays absent instead of becoming an empty one, so a caller can still tell the
    // two apart.
    const auto cleanOptional = [](std::optional<QString> &text) {
        if (text)
            *text = Text::shown(*text);
    };
    clean(out.reference);
    clean(out.title);
    cleanOptional(out.state);
    cleanOptional(out.openTitle);
    cleanOptional(out.commentsTitle);
    cleanOptional(out.aside);
    for (ItemDetail::Link &link : out.links)
        clean(link.title);
    if (out.author)
        clean(out.author->name);
    for (ItemDetail::Person &person : out.assignees)
        clean(person.name);
    for (ItemDetail::Label &label : out.labels)
        clean(label.name);
    for (ItemDetail::Fact &fact : out.facts) {
        clean(fact.label);
        clean(fact.value);
    }
    for (ItemDetail::Comment &comment : out.comments) {
        // A comment may have no author; its other fields are copied as they came.
        if (comment.author)
            clean(comment.author->name);
    }
    for (QString &phrase : out.glance)
        clean(phrase);
    return out;
}
