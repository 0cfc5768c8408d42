/*
 * Ties each accent choice to its stored string through one table, which the listing, the parsing
 * and the reverse lookup all scan. Apart from system and green, the stored string is also the hex
 * colour, so editing one changes both what is saved and what is drawn.
 */
#include "Theme/AccentColorChoice.h"

#include "Theme/ThemeColors.h"

namespace {
struct Row {
    AccentColorChoice::Case choice;
    const char16_t *raw;
};
// The row order is the order allCases() returns, and so the order QML receives.
constexpr Row rows[] = {
    {AccentColorChoice::Case::system, u"system"},   {AccentColorChoice::Case::pink, u"ff33e1"},
    {AccentColorChoice::Case::red, u"eb4236"},      {AccentColorChoice::Case::orange, u"eb8436"},
    {AccentColorChoice::Case::yellow, u"ffd400"},   {AccentColorChoice::Case::green, u"00ff88"},
    {AccentColorChoice::Case::teal, u"00e5cc"},     {AccentColorChoice::Case::blue, u"36a8eb"},
    {AccentColorChoice::Case::indigo, u"6c5ce7"},   {AccentColorChoice::Case::purple, u"b026ff"},
    {AccentColorChoice::Case::offWhite, u"f7f6f5"},
};
} // namespace

const QList<AccentColorChoice> &AccentColorChoice::allCases()
{
    static const QList<AccentColorChoice> all = [] {
        QList<AccentColorChoice> list;
        for (const Row &row : rows)
            list.append({row.choice});
        return list;
    }();
    return all;
}

std::optional<AccentColorChoice> AccentColorChoice::fromRaw(const QString &raw)
{
    for (const Row &row : rows)
        if (raw == QStringView(row.raw))
            return AccentColorChoice{row.choice};
    return std::nullopt;
}

QString AccentColorChoice::rawValue() const
{
    for (const Row &row : rows)
        if (row.choice == choice)
            return QString::fromUtf16(row.raw);
    return QStringLiteral("system");
}

QColor AccentColorChoice::color(bool dark, const QColor &systemAccent) const
{
    // These two never reach the hex parsing below: "system" is not a hex colour, and green takes
    // 0, 163, 86 in light instead of its stored digits.
    switch (choice) {
    case Case::system: return systemAccent;
    case Case::green: return ThemeColors::ample(dark);
    default: break;
    }
    // Each pair of hex digits over 255, at full opacity.
    return QColor(u'#' + rawValue());
}
