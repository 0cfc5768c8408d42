/*
 * Builds an item's one-line summary from its optional parts, and converts tones to and from text
 * through one shared table, so both directions agree.
 */
#include "Connectors/Items.h"

#include <array>

namespace {

struct ToneName {
    ItemDetail::Tone tone;
    const char16_t *name;
};

// Both lookups scan this table: a tone added to the enum needs a row here and a larger array size,
// or rawValue returns a null string for it.
constexpr std::array<ToneName, 7> toneNames{{
    {ItemDetail::Tone::open, u"open"},
    {ItemDetail::Tone::progress, u"progress"},
    {ItemDetail::Tone::success, u"success"},
    {ItemDetail::Tone::closed, u"closed"},
    {ItemDetail::Tone::failed, u"failed"},
    {ItemDetail::Tone::warning, u"warning"},
    {ItemDetail::Tone::neutral, u"neutral"},
}};

} // namespace

QString ItemDetail::byline() const
{
    QList<std::optional<QString>> parts{reference, state};
    // One glance phrase, even an empty one, displaces the author: with reference "#7", no state
    // and a glance of one empty string, the result is just "#7".
    if (!glance.isEmpty()) {
        for (const QString &phrase : glance)
            parts.append(phrase);
    } else {
        parts.append(author ? std::optional<QString>(author->name) : std::nullopt);
    }
    QStringList kept;
    for (const std::optional<QString> &part : parts) {
        if (part && !part->isEmpty())
            kept.append(*part);
    }
    return kept.join(QStringLiteral(" \u00B7 "));
}

namespace ItemTone {

QString rawValue(ItemDetail::Tone tone)
{
    for (const ToneName &each : toneNames) {
        if (each.tone == tone)
            return QString::fromUtf16(each.name);
    }
    return {};
}

std::optional<ItemDetail::Tone> fromRawValue(QStringView text)
{
    for (const ToneName &each : toneNames) {
        if (text == QStringView(each.name))
            return each.tone;
    }
    return std::nullopt;
}

} // namespace ItemTone
