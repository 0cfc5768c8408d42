/*
 * Computes the lengths that cells, cards and the island body are laid out with, and maps the style
 * and visibility enums to strings and back. Most lengths are sums of fixed multiples of u and the
 * line heights passed in as Lines, so they are repeatable with any given metrics. bodyTextHeight
 * is the exception: it measures with the system font and shares a locked cache between threads.
 * Whole body lines are the common measure, which keeps wrapped text in step with the card sums.
 */
#include "Notch/NotchLayout.h"

#include <QtCore/QHash>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace NotchLayout {
namespace {

// The sizes are 13.5, 13 and 9 points scaled by 44000/41769; a point of the
// look is a logical pixel here.
constexpr double scale = 44000.0 / 41769.0;

QFont sized(double pixels, QFont::Weight weight)
{
    QFont font;
    // Converts pixels to points at 96 per inch: 9 × scale is about 9.48 pixels, or 7.11 points.
    font.setPointSizeF(pixels * 72.0 / 96.0);
    font.setWeight(weight);
    return font;
}

double lineHeight(const QFont &font)
{
    const QFontMetricsF metrics(font);
    // Rounded up, so every line height is a whole number.
    return std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
}

const QFont &bodyFont()
{
    static const QFont font = sized(9 * scale, QFont::Normal);
    return font;
}

struct TextCache {
    std::mutex lock;
    QHash<QString, double> heights;
};
TextCache &cache()
{
    static TextCache instance;
    return instance;
}
constexpr int cacheLimit = 256;

double measure(const QString &text, double bodyLine)
{
    // QTextLayout breaks lines only at the Unicode line separator.
    QString wrapped = text;
    wrapped.replace(QChar::LineFeed, QChar::LineSeparator);
    QTextLayout layout(wrapped, bodyFont());
    layout.beginLayout();
    double height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(bodyWrapWidth);
        line.setPosition(QPointF(0, height));
        // Leading counts only when positive, so a font with negative leading cannot pull lines
        // together.
        height += line.height() + std::max(0.0, line.leading());
    }
    layout.endLayout();
    // The small subtraction stops rounding noise from adding a line. With a body line of 12, a
    // height of 30 becomes 3 lines, while a hair over 36 stays at 3 instead of 4.
    const double lines = std::ceil(height / bodyLine - 1e-9);
    return bodyLine * std::max(lines, 1.0);
}

} // namespace

const Lines &systemLines()
{
    // Measured once, on the first call; a later change of the system font has no effect on it.
    static const Lines lines{lineHeight(sized(13.5 * scale, QFont::DemiBold)),
                             lineHeight(sized(13 * scale, QFont::DemiBold)), lineHeight(bodyFont())};
    return lines;
}

double padStart(NotchEdge edge) { return NotchEdges::isVertical(edge) ? 34.75 * u : 29.9 * u; }
double padEnd(NotchEdge edge) { return NotchEdges::isVertical(edge) ? 25.05 * u : 29.9 * u; }
double cellAlong(NotchEdge edge, const Lines &lines)
{
    // On a side edge the label's height runs along the edge, about 71.1 with the default lines. On
    // the other edges bodyDepth takes up the same sum, so 71.95 must change in both.
    return NotchEdges::isVertical(edge) ? lines.percent + 71.95 * u : 44;
}
double bodyDepth(NotchEdge edge, const Lines &lines)
{
    return NotchEdges::isVertical(edge) ? 93 * u : lines.percent + 71.95 * u + 34.5 * u;
}

double bodyTextHeight(const QString &text)
{
    const double b = systemLines().body;
    // Empty text still takes one line and never enters the cache.
    if (text.isEmpty())
        return b;
    TextCache &shared = cache();
    {
        std::lock_guard guard(shared.lock);
        const auto hit = shared.heights.constFind(text);
        if (hit != shared.heights.cend())
            return *hit;
    }
    // Measured outside the lock: two threads missing on the same text both
    // measure it and store the same value.
    const double height = measure(text, b);
    std::lock_guard guard(shared.lock);
    // A full cache is emptied whole before the insert, so it never holds more than cacheLimit
    // texts. The text alone can be the key because font and wrap width stay fixed.
    if (shared.heights.size() >= cacheLimit)
        shared.heights.clear();
    shared.heights.insert(text, height);
    return height;
}

int cachedTextCount()
{
    std::lock_guard guard(cache().lock);
    return int(cache().heights.size());
}

void clearTextCache()
{
    std::lock_guard guard(cache().lock);
    cache().heights.clear();
}

double usageDetailHeight(int rows, bool pricing, const Lines &lines)
{
    // The row count only decides whether the block is there at all; one row and ten give the same
    // height.
    if (rows < 1)
        return 0;
    const double b = lines.body;
    return 5 * b + 171.5 * u + (pricing ? 2 * b + 23.25 * u : 0);
}

double maxCardHeight(int cap, bool hasTokenUsage, bool hasPlan, bool hasResetCredits, const Lines &lines)
{
    const double b = lines.body, t = lines.title;
    // The title row is at least 23u, about 17.3, which just beats the default title line of 17.
    double height = std::max(t, 23 * u) + 32 * u + (hasPlan ? b : 0);
    height += 4 * (2 * b + 8.4 * u + 5.25 * u + 8.9 * u) + 10.5 * u + 3 * 10 * u;
    height += 2 * (b + 6 * u + 16 * u) + 2 * 4 * u;
    if (hasResetCredits)
        height += 3 * b + 10 * u + 12 * u + 11.25 * u;
    if (hasTokenUsage)
        height += 2 * b + 152.5 * u + 6 * u + 7.5 * u + 57.5 * u;
    if (cap >= 0)
        height += cap * (2 * b + 5 * u) + std::max(cap - 1, 0) * 10 * u + 21.25 * u + b + 10 * u;
    return height;
}

double tooltipDepth(NotchEdge edge, double h, bool agentCards)
{
    // On side edges the reach is a fixed width and the card's height is ignored; elsewhere the
    // height itself is the reach.
    const bool vertical = NotchEdges::isVertical(edge);
    double reach;
    if (agentCards)
        reach = vertical ? 560 : std::max(h, 400.0);
    else
        reach = std::max(vertical ? tooltipLength : h, 0.0);
    return reach + 37.5 * u + 14 * u;
}

} // namespace NotchLayout

namespace NotchStyles {
namespace {
// Indexed by the enum's number, so the order must match the enum's, and a new value also needs the
// loop bounds below raised.
constexpr const char *surfaceNames[] = {"glass", "darkGlass", "solid"};
constexpr const char *visibilityNames[] = {"alwaysShow", "onHover", "hidden"};
} // namespace

QString rawValue(NotchSurfaceStyle style) { return QLatin1String(surfaceNames[int(style)]); }
std::optional<NotchSurfaceStyle> surfaceFromRaw(const QString &raw)
{
    for (int i = 0; i < 3; ++i)
        if (raw == QLatin1String(surfaceNames[i]))
            return NotchSurfaceStyle(i);
    // Matching is exact, including case; an unknown string yields nothing and leaves the default
    // to the caller.
    return std::nullopt;
}
QString rawValue(NotchVisibility visibility) { return QLatin1String(visibilityNames[int(visibility)]); }
std::optional<NotchVisibility> visibilityFromRaw(const QString &raw)
{
    for (int i = 0; i < 3; ++i)
        if (raw == QLatin1String(visibilityNames[i]))
            return NotchVisibility(i);
    return std::nullopt;
}
} // namespace NotchStyles
