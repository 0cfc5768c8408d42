/*
 * Works out the colours and letters that small item views draw. chipColors relies on labelHex to
 * read the service's colour text and falls back to faint white tones when that gives nothing.
 */
#include "Items/ItemAtoms.h"

#include <QtCore/QTextBoundaryFinder>

namespace ItemAtoms {

QColor toneColor(ItemDetail::Tone tone)
{
    switch (tone) {
    case ItemDetail::Tone::open:
    case ItemDetail::Tone::success: return QColor::fromRgbF(0.25f, 0.73f, 0.36f);
    case ItemDetail::Tone::progress: return QColor::fromRgbF(0.34f, 0.57f, 1.0f);
    case ItemDetail::Tone::closed: return QColor::fromRgbF(0.64f, 0.47f, 0.95f);
    case ItemDetail::Tone::failed: return QColor::fromRgbF(0.97f, 0.36f, 0.34f);
    case ItemDetail::Tone::warning: return QColor::fromRgbF(0.98f, 0.66f, 0.24f);
    case ItemDetail::Tone::neutral: return QColor::fromRgbF(1, 1, 1, 0.45f);
    }
    // Reached only by a value outside the cases above; it gets the neutral colour.
    return QColor::fromRgbF(1, 1, 1, 0.45f);
}

std::optional<quint32> labelHex(const std::optional<QString> &color)
{
    if (!color || color->size() != 6)
        return std::nullopt;
    const QString &text = *color;
    const auto isHex = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    // A minus sign is accepted only before five zeros, which make 0; -00001 gives none.
    if (text.at(0) == u'-')
        return text == u"-00000" ? std::optional<quint32>(0) : std::nullopt;
    // A plus sign is skipped before the digit check, so +0000f gives 15.
    const qsizetype start = text.at(0) == u'+' ? 1 : 0;
    for (qsizetype i = start; i < text.size(); ++i)
        if (!isHex(text.at(i)))
            return std::nullopt;
    return text.mid(start).toUInt(nullptr, 16);
}

ChipColors chipColors(const ItemDetail::Label &label)
{
    const auto hex = labelHex(label.color);
    if (!hex)
        return {QColor::fromRgbF(1, 1, 1, 0.07f), QColor::fromRgbF(1, 1, 1, 0.10f), QColor::fromRgbF(1, 1, 1, 0.55f),
                false};
    const int red = int((*hex >> 16) & 0xff);
    const int green = int((*hex >> 8) & 0xff);
    const int blue = int(*hex & 0xff);
    QColor fill(red, green, blue);
    fill.setAlphaF(0.18f);
    QColor border(red, green, blue);
    border.setAlphaF(0.45f);
    // Each channel moves 45 % of its way to 255: 0 becomes 115, 128 becomes 185 and 255 stays.
    const auto blend = [](int channel) { return int(std::lround(channel + (255 - channel) * 0.45)); };
    return {fill, border, QColor(blend(red), blend(green), blend(blue)), true};
}

QString initial(const QString &name)
{
    if (name.isEmpty())
        return {};
    // A letter with combining marks, or an emoji made of several code units, must stay whole, so
    // the cut is made at a grapheme boundary.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    return name.left(end > 0 ? end : 1).toUpper();
}

} // namespace ItemAtoms
