// The marks: probe points filled and clear at several sizes, the fitting
// into any rectangle, one picture under both fill rules, the colours, and
// the agents' stack.
#include "Symbols/BrandMarks.h"

#include "Registry/BuildProviders.h"

#include <QtCore/QHash>
#include <QtCore/QSizeF>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Whether the design point (u, v) is covered when `name` fills a square of
// `size` pixels under `rule` (the pixel holding the point, fully opaque).
bool brandInkAt(const QString &name, int size, double u, double v, Qt::FillRule rule = Qt::WindingFill)
{
    // A new QImage holds undefined pixels, hence the clearing before anything is drawn. The
    // painter runs without antialiasing, so a pixel is either inked or left clear.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QPainterPath p = BrandMarks::path(name, QRectF(0, 0, size, size));
    // Set after the path is built, so the rule asked for replaces whichever one the path came
    // with.
    p.setFillRule(rule);
    painter.fillPath(p, Qt::black);
    painter.end();
    // Fractions are cut down to a pixel index: at size 32 the point (0.5, 0.19) reads column 16
    // and row 6, from 6.08. A fraction of 1 would give 32, one past the edge, so the index is held
    // at size - 1.
    return qAlpha(image.pixel(std::min(size - 1, int(u * size)), std::min(size - 1, int(v * size)))) > 200;
}

// Draws as `brandInkAt` does but hands back the whole picture, so two fill rules can be compared
// pixel by pixel.
QImage brandPicture(const QString &name, int size, Qt::FillRule rule)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QPainterPath p = BrandMarks::path(name, QRectF(0, 0, size, size));
    p.setFillRule(rule);
    painter.fillPath(p, Qt::black);
    return image;
}

} // namespace

// Probes are fractions of the design square, so one table serves all three sizes. Going down the
// middle of `database` shows the method: ink at 0.19, a gap at 0.33, ink at 0.55 and clear ground
// at 0.95. Filled and clear points are both needed, since a solid block would pass with filled
// ones alone.
TEST(BrandMarks, ProbePointsAtSeveralSizes)
{
    const struct {
        const char *mark;
        // `u` runs from left to right and `v` from top to bottom, as in Qt's painting coordinates.
        double u, v;
        bool filled;
    } probes[] = {
        {"database", 0.5, 0.19, true},   {"database", 0.5, 0.33, false}, {"database", 0.5, 0.55, true},
        {"database", 0.5, 0.95, false},  {"terminal", 0.08, 0.5, true},  {"terminal", 0.6, 0.3, false},
        {"terminal", 0.43, 0.48, true},  {"terminal", 0.64, 0.6, true},  {"web", 0.08, 0.5, true},
        {"web", 0.25, 0.25, false},       {"web", 0.2, 0.37, true},       {"web", 0.33, 0.5, true},
        {"web", 0.02, 0.37, false},      {"localdev", 0.5, 0.16, true},  {"localdev", 0.2, 0.5, false},
        {"localdev", 0.36, 0.41, true},  {"localdev", 0.5, 0.78, true},  {"localdev", 0.5, 0.69, false},
        {"rss", 0.12, 0.87, true},       {"rss", 0.3, 0.7, false},       {"rss", 0.4, 0.6, true},
        {"rss", 0.05, 0.05, true},       {"rss", 0.95, 0.05, false},     {"applemail", 0.05, 0.5, true},
        {"applemail", 0.5, 0.53, true},  {"applemail", 0.3, 0.6, false}, {"reminders", 0.04, 0.2, true},
        {"reminders", 0.14, 0.2, false}, {"reminders", 0.7, 0.51, true}, {"reminders", 0.7, 0.65, false},
        {"dockbadge", 0.3, 0.6, true},   {"dockbadge", 0.78, 0.22, true}, {"dockbadge", 0.78, 0.415, false},
        {"gmail", 0.5, 0.75, true},      {"gmail", 0.5, 0.56, false},    {"gmail", 0.07, 0.7, true},
        {"dbtcloud", 0.21, 0.21, true},  {"dbtcloud", 0.5, 0.365, true}, {"dbtcloud", 0.5, 0.5, false},
        {"dbtcloud", 0.97, 0.5, false},  {"statuspage", 0.5, 0.63, true}, {"statuspage", 0.5, 0.2, true},
        {"statuspage", 0.5, 0.05, false},
    };
    for (int size : {32, 64, 128}) {
        for (const auto &probe : probes) {
            // The check compares two bools and would print only true and false, so the trace adds
            // the mark, the size and the point.
            SCOPED_TRACE(std::string(probe.mark) + " at " + std::to_string(size) + ": " + std::to_string(probe.u) + ", "
                         + std::to_string(probe.v));
            EXPECT_EQ(brandInkAt(QString::fromLatin1(probe.mark), size, probe.u, probe.v), probe.filled);
        }
    }
}

// The same method for marks with finer shapes. Where a mark is known by a gap, such as an eye or
// an open bowl, a clear probe is paired with a filled one, so that losing the hole and losing the
// body both show.
TEST(BrandMarks, ProbePointsOfTheServiceMarks)
{
    const struct {
        const char *mark;
        double u, v;
        bool filled;
    } probes[] = {
        // The calendar as laid out: body, window, days, rings.
        {"calendar", 0.1, 0.6, true},      {"calendar", 0.31, 0.51, true},   {"calendar", 0.7, 0.7, false},
        {"calendar", 0.2, 0.4, false},     {"calendar", 0.31, 0.06, true},   {"calendar", 0.45, 0.06, false},
        {"calendar", 0.5, 0.25, true},     {"calendar", 0.5, 0.6, false},
        // A disc with the cat cut out of it.
        {"github", 0.1, 0.5, true},        {"github", 0.5, 0.45, false},     {"github", 0.5, 0.97, false},
        // Containers stand clear of the hull.
        {"docker", 0.5, 0.75, true},       {"docker", 0.95, 0.15, false},
        // Sentry's outline is open at its lower right.
        {"sentry", 0.08, 0.88, true},      {"sentry", 0.9, 0.88, false},
        // The P's bowl is open, its bar apart below the stem.
        {"pagerduty", 0.5, 0.3, false},    {"pagerduty", 0.25, 0.92, true}, {"pagerduty", 0.25, 0.78, false},
        // The S crosses its middle; the notion box holds its N.
        {"stripe", 0.5, 0.5, true},        {"notion", 0.5, 0.5, true},      {"notion", 0.2, 0.5, false},
        // PostHog's triangle has an eye.
        {"posthog", 0.74, 0.62, false},    {"posthog", 0.74, 0.7, true},
        // The elephant's eye.
        {"postgres", 0.655, 0.2, false},   {"postgres", 0.4, 0.3, true},
    };
    // The sizes round differently: 0.655 falls in column 20 of 32, 41 of 64 and 83 of 128. A small
    // hole such as the elephant's eye has to stay open at each of them.
    for (int size : {32, 64, 128}) {
        for (const auto &probe : probes) {
            SCOPED_TRACE(std::string(probe.mark) + " at " + std::to_string(size) + ": " + std::to_string(probe.u) + ", "
                         + std::to_string(probe.v));
            EXPECT_EQ(brandInkAt(QString::fromLatin1(probe.mark), size, probe.u, probe.v), probe.filled);
        }
    }
}

// All the marks go through the rectangle checks, while only those listed in the table are also
// held to a width and height. A new mark is therefore covered for fitting at once and needs an
// entry here for its proportions.
TEST(BrandMarks, EveryMarkFitsAnyRectangleAndItsExtent)
{
    // Fitted width × height of the service marks centred in the unit square
    // (the calendar and dbt glyphs are laid out off centre on purpose).
    const QHash<QString, QSizeF> extents = {
        {u"airtable"_s, {1, 0.836}},   {u"asana"_s, {1, 0.924}},      {u"clickhouse"_s, {1, 0.889}},
        {u"clickup"_s, {0.833, 1}},    {u"cloudflare"_s, {1, 0.452}}, {u"confluence"_s, {1, 0.976}},
        {u"databricks"_s, {0.921, 1}}, {u"datadog"_s, {0.934, 1}},    {u"docker"_s, {1, 0.718}},
        {u"gitlab"_s, {1, 0.963}},     {u"gmail"_s, {0.92, 0.66}},    {u"langfuse"_s, {1, 0.626}},
        {u"linear"_s, {1, 1}},         {u"newrelic"_s, {0.866, 1}},   {u"notion"_s, {0.959, 1}},
        {u"pagerduty"_s, {0.689, 1}},  {u"postgres"_s, {0.965, 1}},   {u"posthog"_s, {1, 0.554}},
        {u"render"_s, {0.996, 1}},     {u"sentry"_s, {1, 0.882}},     {u"shortcut"_s, {1, 0.955}},
        {u"snowflake"_s, {0.998, 1}},  {u"stripe"_s, {0.714, 1}},     {u"supabase"_s, {0.975, 1}},
        {u"todoist"_s, {1, 1}},        {u"vercel"_s, {1, 0.877}},     {u"github"_s, {1, 1}},
        {u"jira"_s, {1, 1}},
    };
    for (const QString &name : BrandMarks::names()) {
        SCOPED_TRACE(name.toStdString());
        // 200 × 100 at the origin draws in the square (50, 0)–(150, 100).
        const QRectF wide = BrandMarks::path(name, QRectF(0, 0, 200, 100)).boundingRect();
        EXPECT_FALSE(wide.isEmpty());
        // The side is the shorter edge, 100, and the spare 100 of the width is shared, so the
        // square starts at x 50. The small margin takes up floating-point rounding.
        EXPECT_GE(wide.left(), 50 - 1e-6);
        EXPECT_GE(wide.top(), -1e-6);
        EXPECT_LE(wide.right(), 150 + 1e-6);
        EXPECT_LE(wide.bottom(), 100 + 1e-6);
        // 100 × 300 at (10, 20) draws in (10, 120)–(110, 220).
        const QRectF tall = BrandMarks::path(name, QRectF(10, 20, 100, 300)).boundingRect();
        EXPECT_GE(tall.left(), 10 - 1e-6);
        // Here the height has 200 to spare, so the square starts at 20 + 100 = 120.
        EXPECT_GE(tall.top(), 120 - 1e-6);
        EXPECT_LE(tall.right(), 110 + 1e-6);
        EXPECT_LE(tall.bottom(), 220 + 1e-6);
        // A negative size is its standardised rectangle.
        EXPECT_EQ(BrandMarks::path(name, QRectF(200, 100, -200, -100)).boundingRect(), wide);
        // The corner (110, 320) with size (-100, -300) is the rectangle at (10, 20) once more. The
        // bounds are compared for equality because both calls should work from the same
        // standardised numbers.
        EXPECT_EQ(BrandMarks::path(name, QRectF(110, 320, -100, -300)).boundingRect(), tall);
        // No size: every point on the centre, nothing filled.
        const QPainterPath flat = BrandMarks::path(name, QRectF(10, 10, 0, 50));
        // The shorter edge is 0, so the square has no side and the whole mark falls on one point,
        // the centre (10, 35).
        EXPECT_EQ(flat.boundingRect().size(), QSizeF(0, 0));
        // Large enough to hold that centre well inside, so stray ink would land in the picture and
        // not beyond its edge.
        QImage image(40, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            // With antialiasing even partial cover leaves some alpha, so a thin sliver that misses
            // the pixel centres would still be noticed.
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(flat, Qt::black);
        }
        bool inked = false;
        for (int y = 0; y < image.height() && !inked; ++y)
            for (int x = 0; x < image.width() && !inked; ++x)
                inked = qAlpha(image.pixel(x, y)) != 0;
        EXPECT_FALSE(inked);
        // The mark stays inside its extent, centred, and spans its longer side.
        if (const auto extent = extents.constFind(name); extent != extents.cend()) {
            // A square of 1000 makes the table's three decimals whole units.
            const QRectF unit = BrandMarks::path(name, QRectF(0, 0, 1000, 1000)).boundingRect();
            // The expected box, centred in that square. For `airtable`, 1 by 0.836, the top is (1
            // - 0.836) / 2 * 1000 = 82 and the height 836, so it runs from y 82 to 918 over the
            // full width.
            const QRectF box((1 - extent->width()) / 2 * 1000, (1 - extent->height()) / 2 * 1000,
                             extent->width() * 1000, extent->height() * 1000);
            // Two units of slack on each side, 0.002 of the square, cover the rounding of the
            // table.
            EXPECT_TRUE(box.adjusted(-2, -2, 2, 2).contains(unit)) << unit.x() << "," << unit.y() << " "
                                                                   << unit.width() << "×" << unit.height();
            // Containment alone would accept a mark drawn far too small. The better of the two
            // ratios must pass 0.97, so the mark has to fill its box in at least one direction.
            EXPECT_GT(std::max(unit.width() / box.width(), unit.height() / box.height()), 0.97);
        }
    }
}

TEST(BrandMarks, EveryRegisteredProviderHasAMarkAndOthersTheGlobe)
{
    // Put in by hand so that this id is checked whatever the registry lists.
    QStringList ids{u"snowflake"_s};
    for (const auto &entry : ConnectorProviders::builtProviders())
        ids << entry.id;
    // Guards the loop below: with an empty or shrunken registry it would pass while checking
    // little.
    EXPECT_GE(ids.size(), 39);
    for (const QString &id : ids) {
        SCOPED_TRACE(id.toStdString());
        const auto mark = BrandMarks::markForProvider(id);
        // An ASSERT because the value is dereferenced on the next line; an id without a mark ends
        // the test here.
        ASSERT_TRUE(mark);
        EXPECT_TRUE(BrandMarks::has(*mark));
        EXPECT_EQ(BrandMarks::providerMarkOrGlobe(id), *mark);
        EXPECT_FALSE(BrandMarks::providerImage(id, 24).isNull());
    }
    // Ids no connector has, the empty id and another letter case: the globe.
    for (const QString &id : {u""_s, u"Snowflake"_s, u"no-such-provider"_s}) {
        // `providerMarkOrGlobe` hides an unknown id behind `web`, which is a mark in its own
        // right. Only `markForProvider` tells the two cases apart, so both are checked. The
        // capitalised id shows that the lookup minds letter case.
        EXPECT_FALSE(BrandMarks::markForProvider(id)) << id.toStdString();
        EXPECT_EQ(BrandMarks::providerMarkOrGlobe(id), u"web"_s);
    }
    // Marks without a colour of their own take the catalogue's tint.
    EXPECT_EQ(BrandMarks::providerTint(u"github"_s), QColor(Qt::white));
    EXPECT_EQ(BrandMarks::providerTint(u"jira"_s), QColor(38, 132, 255));
    EXPECT_EQ(BrandMarks::providerTint(u"confluence"_s), QColor(29, 122, 252));
    EXPECT_EQ(BrandMarks::providerTint(u"calendar"_s), QColor(255, 69, 59));
    EXPECT_EQ(BrandMarks::providerTint(u"docker"_s), QColor(36, 150, 237));
    EXPECT_EQ(BrandMarks::providerTint(u"postgres"_s), QColor(107, 142, 242));
}

TEST(BrandMarks, FittedAsTheLargestCentredSquare)
{
    // 200 × 100 at the origin: the web mark's rim spans (54, 4) to (146, 96).
    const QRectF wide = BrandMarks::path(u"web"_s, QRectF(0, 0, 200, 100)).boundingRect();
    // The square starts at x 50 and has a side of 100, so 54 means the rim sits 0.04 of the side
    // inside it. The same inset at the right gives 150 - 4 = 146.
    EXPECT_NEAR(wide.left(), 54, 0.01);
    EXPECT_NEAR(wide.top(), 4, 0.01);
    EXPECT_NEAR(wide.right(), 146, 0.01);
    EXPECT_NEAR(wide.bottom(), 96, 0.01);
    // 100 × 300 at (10, 20): the design square runs from (10, 120) to (110, 220).
    const QRectF tall = BrandMarks::path(u"localdev"_s, QRectF(10, 20, 100, 300)).boundingRect();
    EXPECT_NEAR(tall.left(), 10, 0.01);
    EXPECT_NEAR(tall.right(), 110, 0.01);
    // The mark is laid out on a grid of 24 and reaches from 3.5 to 20 in height: 120 + 14.58 =
    // 134.58 at the top and 120 + 83.33 = 203.33 at the bottom. It spans the full width, hence the
    // plain 10 and 110 for the sides.
    EXPECT_NEAR(tall.top(), 120 + 100 * 3.5 / 24, 0.01);
    EXPECT_NEAR(tall.bottom(), 120 + 100 * 20.0 / 24, 0.01);
    // A negative size is its standardised rectangle; no size draws nothing.
    EXPECT_EQ(BrandMarks::path(u"web"_s, QRectF(200, 100, -200, -100)).boundingRect(), wide);
    const QRectF none = BrandMarks::path(u"web"_s, QRectF(10, 10, 0, 50)).boundingRect();
    EXPECT_EQ(none.width(), 0);
    EXPECT_EQ(none.height(), 0);
    // A name that is not known gives an empty path, not the globe; falling back is left to the
    // provider lookup.
    EXPECT_TRUE(BrandMarks::path(u"no-such-mark"_s, QRectF(0, 0, 10, 10)).isEmpty());
    // The opening of the laptop's screen, exactly.
    EXPECT_FALSE(brandInkAt(u"localdev"_s, 240, 3.3 / 24, 5.8 / 24));
    // At 240 pixels one grid unit is 10 pixels, so the two probes stand at about x 33 and x 31 in
    // the same row, on either side of the opening's left edge. A shift of that edge by a few
    // tenths of a unit would be caught.
    EXPECT_TRUE(brandInkAt(u"localdev"_s, 240, 3.1 / 24, 5.8 / 24));
}

// The two rules part where outlines overlap, or where a hole runs the same way round as the shape
// about it. Equal pictures mean a caller may fill the path under either rule. A new mark that
// fails here needs its holes wound the other way or its overlapping parts merged.
TEST(BrandMarks, OnePictureUnderEitherFillRule)
{
    for (const QString &name : BrandMarks::names()) {
        if (name == u"applemail"_s)
            continue; // its flap is laid over the frame's top bar
        SCOPED_TRACE(name.toStdString());
        const QImage winding = brandPicture(name, 64, Qt::WindingFill);
        const QImage oddEven = brandPicture(name, 64, Qt::OddEvenFill);
        // Two blank pictures would also agree, so the ink is counted as well. Of 4096 pixels more
        // than 341 and fewer than 3686 must be inked.
        int differing = 0, inked = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // Only a change of more than half the alpha range counts as a difference.
                differing += std::abs(qAlpha(winding.pixel(x, y)) - qAlpha(oddEven.pixel(x, y))) > 128 ? 1 : 0;
                inked += qAlpha(winding.pixel(x, y)) > 128 ? 1 : 0;
            }
        EXPECT_EQ(differing, 0);
        // A fair share of its square, never a filled block.
        EXPECT_GT(inked, 64 * 64 / 12);
        EXPECT_LT(inked, 64 * 64 * 9 / 10);
    }
}

TEST(BrandMarks, ColoursAndProviders)
{
    EXPECT_EQ(BrandMarks::color(u"database"_s), QColor(111, 163, 210));
    EXPECT_EQ(BrandMarks::color(u"localdev"_s), QColor(0x30, 0xD1, 0x58));
    EXPECT_EQ(BrandMarks::color(u"rss"_s), QColor(0xFF, 0xA5, 0x00));
    EXPECT_EQ(BrandMarks::color(u"statuspage"_s), QColor(0x36, 0xB3, 0x7E));
    EXPECT_EQ(BrandMarks::color(u"snowflake"_s), QColor(0x29, 0xB5, 0xE8));
    EXPECT_EQ(BrandMarks::color(u"mistral"_s), QColor(0xFA, 0x50, 0x0F));
    // No value here means that the mark has no colour of its own. The tint then comes from
    // elsewhere: `shell`, drawn with the terminal mark, is white below, while `mysql` takes the
    // colour of the database mark it shares.
    EXPECT_FALSE(BrandMarks::color(u"terminal"_s));
    EXPECT_FALSE(BrandMarks::color(u"web"_s));
    EXPECT_EQ(BrandMarks::markForProvider(u"mysql"_s), u"database"_s);
    EXPECT_EQ(BrandMarks::markForProvider(u"shell"_s), u"terminal"_s);
    EXPECT_EQ(BrandMarks::markForProvider(u"snowflake"_s), u"snowflake"_s);
    // Agents have their own lookups, so an agent's id must not resolve as a provider.
    EXPECT_FALSE(BrandMarks::markForProvider(u"claude"_s)); // an agent, not a provider
    EXPECT_FALSE(BrandMarks::markForProvider(u"no-such-provider"_s));
    EXPECT_EQ(BrandMarks::providerTint(u"shell"_s), QColor(Qt::white));
    EXPECT_EQ(BrandMarks::providerTint(u"mysql"_s), QColor(111, 163, 210));

    // Drawn in its tint, crisp: twice the size holds four times the ink.
    const auto ink = [](const QImage &image) {
        // Adds up alpha as a fraction, so an opaque pixel counts 1 and a half-covered edge pixel
        // about 0.5. The sum is the inked area in pixels.
        double sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += qAlpha(image.pixel(x, y)) / 255.0;
        return sum;
    };
    const QImage small = BrandMarks::providerImage(u"rss"_s, 20), large = BrandMarks::providerImage(u"rss"_s, 40);
    ASSERT_FALSE(small.isNull());
    // Doubling the side multiplies the area by four. The 0.3 allows for edge pixels, which weigh
    // more in the small picture.
    EXPECT_NEAR(ink(large) / ink(small), 4.0, 0.3);
    // Colours in a premultiplied image are scaled by their alpha. Undoing that gives the tint
    // back, up to rounding, if the pixel is not fully covered, and changes nothing if it is
    // opaque.
    EXPECT_EQ(QColor::fromRgba(qUnpremultiply(small.pixel(2, 2))).rgb(), QColor(255, 165, 0).rgb());
    // The picture has no fallback: an unknown id gives a null image, not the globe.
    EXPECT_TRUE(BrandMarks::providerImage(u"no-such-provider"_s, 20).isNull());
}

TEST(BrandMarks, AgentMarksAndTheirStack)
{
    EXPECT_EQ(BrandMarks::agentColor(u"claude"_s), QColor(0xD9, 0x77, 0x57));
    EXPECT_EQ(BrandMarks::agentColor(u"codex"_s), QColor(Qt::white));
    EXPECT_EQ(BrandMarks::agentColor(u"cursor"_s), QColor(Qt::white));
    EXPECT_EQ(BrandMarks::agentColor(u"cortex"_s), QColor(0x29, 0xB5, 0xE8));
    // `cortex` borrows the snowflake mark and fills it by winding, while the four agents below ask
    // for odd-even. Code that paints agents must therefore take the rule for each kind and not fix
    // one for all.
    EXPECT_EQ(BrandMarks::agentFillRule(u"cortex"_s), Qt::WindingFill);
    for (const char *kind : {"claude", "codex", "cursor", "vibe"})
        EXPECT_EQ(BrandMarks::agentFillRule(QString::fromLatin1(kind)), Qt::OddEvenFill) << kind;
    EXPECT_EQ(BrandMarks::agentMarkName(u"cortex"_s), u"snowflake"_s);

    EXPECT_TRUE(BrandMarks::stackPlacements({}).isEmpty());
    // The discs shrink as the agents grow in number, from 0.86 of the side for one to 0.42 for
    // four, to keep the stack within its square.
    EXPECT_DOUBLE_EQ(BrandMarks::stackDiscFraction(1), 0.86);
    EXPECT_DOUBLE_EQ(BrandMarks::stackDiscFraction(2), 0.62);
    EXPECT_DOUBLE_EQ(BrandMarks::stackDiscFraction(4), 0.42);
    // The list is in painting order, so the first agent given comes last and lies on top. Offsets
    // are fractions of the side from the centre: `claude` goes 0.22 to the left and `codex` 0.22
    // to the right.
    EXPECT_EQ(BrandMarks::stackPlacements({u"claude"_s, u"codex"_s}),
              (QList<BrandMarks::StackPlacement>{{u"codex"_s, 0.22, 0}, {u"claude"_s, -0.22, 0}}));
    EXPECT_EQ(BrandMarks::stackPlacements({u"a"_s, u"b"_s, u"c"_s}),
              (QList<BrandMarks::StackPlacement>{{u"b"_s, -0.24, 0.18}, {u"c"_s, 0.24, 0.18}, {u"a"_s, 0, -0.21}}));
    // From four on the discs stand on a ring of radius 0.3. The first agent is at the upper left,
    // 0.3 * cos 45° = 0.2121 from the centre both ways, and negative y is up. The last agent,
    // first in the list, is at the lower left, which closes a clockwise round.
    const auto four = BrandMarks::stackPlacements({u"a"_s, u"b"_s, u"c"_s, u"d"_s});
    ASSERT_EQ(four.size(), 4);
    EXPECT_EQ(four.last().kind, u"a"_s);
    EXPECT_NEAR(four.last().x * 100, -21.2132, 1e-3);
    EXPECT_NEAR(four.last().y * 100, -21.2132, 1e-3);
    EXPECT_NEAR(four.first().x * 100, -21.2132, 1e-3);
    EXPECT_NEAR(four.first().y * 100, 21.2132, 1e-3);
    const auto five = BrandMarks::stackPlacements({u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s});
    // Offsets times 100, in the order the agents were given. Five start at the top and go
    // clockwise in steps of 72°: the second is 18° above the horizontal, at 30 * cos 18° = 28.53
    // and -30 * sin 18° = -9.27.
    const double expected[5][2] = {{0, -30}, {28.5317, -9.2705}, {17.6336, 24.2705}, {-17.6336, 24.2705}, {-28.5317, -9.2705}};
    for (int i = 0; i < 5; ++i) {
        // The index 4 - i undoes the reversed painting order, so the first agent meets the first
        // expected point.
        EXPECT_NEAR(five[4 - i].x * 100, expected[i][0], 1e-3);
        EXPECT_NEAR(five[4 - i].y * 100, expected[i][1], 1e-3);
    }

    // Two agents on a white ground: claude's disc lies over codex's where they overlap.
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // With 100 pixels to a side, the offsets of 0.22 put the centres at x 28 and 72. Discs 62
    // across reach 31 from their centres, so both cover x 50, where the order of painting shows.
    // They span y 19 to 81, which leaves y 5 on the bare ground.
    BrandMarks::paintStack(painter, {u"claude"_s, u"codex"_s}, QRectF(0, 0, 100, 100));
    painter.end();
    EXPECT_EQ(QColor(image.pixel(50, 50)).lightness() < 128 || QColor(image.pixel(50, 50)) == QColor(0xD9, 0x77, 0x57), true);
    EXPECT_EQ(QColor(image.pixel(50, 5)), QColor(Qt::white)); // outside both discs
    EXPECT_NE(QColor(image.pixel(28 - 31 + 2, 50)), QColor(Qt::white)); // the left disc's edge
}
