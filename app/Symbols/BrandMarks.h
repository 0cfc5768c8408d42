#pragma once
// The marks of services, local sources and coding agents: our own vector
// drawings, each laid out in a unit square and fitted into any rectangle as
// the largest centred square (so crisp at every size), most with one colour
// of their own. Looked up by mark name, by provider id or by agent kind.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainterPath>

#include <optional>

namespace BrandMarks {

// "database", "terminal", "web", "localdev", "rss", "statuspage",
// "applemail", "reminders", "dockbadge", "snowflake", "clickhouse",
// "dbtcloud", "gmail", "calendar", "github", "jira", … and the agent marks "claude", "openai", "cursor",
// "mistral".
QStringList names();
bool has(const QString &name);
// The mark fitted into `rect`: s = the smaller side, the design square
// centred. An unknown name gives an empty path.
QPainterPath path(const QString &name, const QRectF &rect);
// The mark's own colour; none for marks drawn in the caller's tint.
std::optional<QColor> color(const QString &name);

// The mark a provider is shown by ("mysql" → "database"); none for an id
// no connector has. Every view that shows a provider asks here.
std::optional<QString> markForProvider(const QString &providerID);
// The mark to draw for any id: its provider's, else the neutral globe
// ("web"), which the caller draws in its secondary ink.
QString providerMarkOrGlobe(const QString &providerID);
// The tint a provider's mark is drawn in: its own colour, else the tint the
// catalogue gives marks without one (white, or the service's own colour).
QColor providerTint(const QString &providerID);
// A provider's mark drawn `pixelSize` square in its tint (or in `tint` when
// given); a null image when this build has no mark for it.
QImage providerImage(const QString &providerID, int pixelSize, std::optional<QColor> tint = std::nullopt);

// Agent kinds ("claude", "codex", "cortex", "cursor", "vibe").
QString agentMarkName(const QString &agentKind);
QColor agentColor(const QString &agentKind);
Qt::FillRule agentFillRule(const QString &agentKind);
QPainterPath agentPath(const QString &agentKind, const QRectF &rect);

// Overlapping agent badges in one square: disc diameter as a share of the
// square, and each agent's centre (shares of the side, from the centre, y
// down) in drawing order, the first agent last so it lies on top.
struct StackPlacement {
    QString kind;
    double x = 0;
    double y = 0;
    bool operator==(const StackPlacement &) const = default;
};
double stackDiscFraction(int count);
QList<StackPlacement> stackPlacements(const QStringList &agents);
// Draws the stack into `rect` (discs in `background`, marks at 0.74 of a
// disc); discs may reach 0.05 of the side beyond it.
void paintStack(QPainter &painter, const QStringList &agents, const QRectF &rect, const QColor &background = Qt::black);

} // namespace BrandMarks
