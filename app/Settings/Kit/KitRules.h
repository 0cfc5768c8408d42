#pragma once
// The decisions the controls of the settings kit make from what they are
// given: the rows of a field hint, which font an input uses, the outbound
// link of a labelled field, the looks of the button styles by state, the
// footer's icon, the delete confirmation's title and the accessibility
// labels of counted rows and segments.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtGui/QColor>

#include <optional>

namespace KitRules {

struct HintRow {
    bool bullet = false;
    QString text;
    bool operator==(const HintRow &) const = default;
};
// One row per non-empty line; a line starting "- " is a bullet without it.
QList<HintRow> hintRows(const QString &hint);

// Whether an input shows its text (or its prompt) in the monospaced font:
// typed text always is; a prompt of several words reads as prose.
bool usesMonospacedFont(bool monospaced, const QString &placeholder, const QString &text);

// The host of a labelled field's link, percent-encoded; none without one.
std::optional<QString> linkHost(const QUrl &link);
// "Open " and the host.
QString linkTitle(const QString &host);

enum class ButtonKind { standard, prominent };
enum class ButtonSize { small, regular, large };
struct ButtonMetrics {
    qreal height;
    qreal padding;
    qreal fontSize;
    bool semibold;
};
ButtonMetrics buttonMetrics(ButtonSize size);
// The capsule's fill; pressed wins over hovered.
QColor buttonFill(ButtonKind kind, bool hovered, bool pressed);
QColor buttonForeground(ButtonKind kind, bool destructive, bool hovered);
// The circle of an icon button.
QColor iconButtonFill(bool hovered, bool pressed);
QColor iconButtonForeground(bool destructive, bool hovered);
// Hover is taken only while the button is enabled.
bool takesHover(bool enabled, bool inside);

// The form footer: shows a message only when there is text; an error always
// wears the warning triangle.
bool footerShowsMessage(const QString &message);
QString footerSymbol(bool isError, const QString &symbol);

// Delete “Name”?
QString deletionTitle(const std::optional<QString> &name);

// "Title, 3", or the title alone without a count.
QString countedLabel(const QString &title, const std::optional<qint64> &count);

QColor errorTint();

// The window buttons a desktop's button layout asks for ("appmenu:minimize,
// maximize,close", GNOME's form), on each side: "minimise", "zoom" and
// "close" in the desktop's order. An empty or unreadable layout gives the
// usual one: all three at the right. A window must keep its close button:
// when the layout names none, close goes at the right.
struct WindowButtons {
    QStringList left;
    QStringList right;
    bool operator==(const WindowButtons &) const = default;
};
WindowButtons windowButtons(const QString &layout);

} // namespace KitRules
