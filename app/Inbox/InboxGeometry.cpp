/*
 * Computes the panel's frame and size from plain values. Docking picks a screen, cuts the size to
 * its work area, places the panel beside the anchor and then pushes it back inside the margins.
 * The size has a text form that is written and read here, with the minimum applied on reading.
 */
#include "Inbox/InboxGeometry.h"

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>

#include <algorithm>

namespace InboxGeometry {

QRectF dockedFrame(const QList<Screen> &screens, int primary, const std::optional<Anchor> &anchor, QSizeF size)
{
    // Stands in for a work area when no screen is known.
    QRectF region(0, 0, size.width(), size.height());
    if (!screens.isEmpty()) {
        const Screen *chosen = nullptr;
        if (anchor)
            for (const Screen &screen : screens)
                if (screen.frame.intersects(anchor->frame)) {
                    chosen = &screen;
                    break;
                }
        // Without an anchor, or with one on no screen, the primary is used; the clamp turns an
        // index of -1 into 0.
        if (!chosen)
            chosen = &screens[std::clamp(primary, 0, int(screens.size()) - 1)];
        region = chosen->workArea;
    }
    // Never larger than the work area less its margins, so every side of the
    // panel, its resize edges included, stays on screen.
    const double w = std::max(0.0, std::min(size.width(), region.width() - 2 * gap));
    const double h = std::max(0.0, std::min(size.height(), region.height() - 2 * gap));
    double x = region.center().x() - w / 2, y = region.center().y() - h / 2;
    if (anchor) {
        const QRectF a = anchor->frame;
        // The panel goes on the inner side of the bar. For a right-edge anchor starting at x 1900
        // and centred at y 540, an 860 by 600 panel gets x = 1900 - 12 - 860 = 1028 and y = 240.
        switch (anchor->edge) {
        case NotchEdge::right:
            x = a.left() - gap - w;
            y = a.center().y() - h / 2;
            break;
        case NotchEdge::left:
            x = a.right() + gap;
            y = a.center().y() - h / 2;
            break;
        case NotchEdge::top:
            x = a.center().x() - w / 2;
            y = a.bottom() + gap;
            break;
        case NotchEdge::bottom:
            x = a.center().x() - w / 2;
            y = a.top() - gap - h;
            break;
        }
    }
    // Staying inside the work area outranks the place beside the anchor, so in a tight space the
    // panel may cover it.
    x = std::min(std::max(x, region.left() + gap), region.right() - gap - w);
    y = std::min(std::max(y, region.top() + gap), region.bottom() - gap - h);
    return {x, y, w, h};
}

QSizeF panelSize(const std::optional<QString> &stored)
{
    if (!stored)
        return defaultSize;
    static const QRegularExpression form(QStringLiteral(R"(^\{\s*(-?[0-9]+(?:\.[0-9]+)?)\s*,\s*(-?[0-9]+(?:\.[0-9]+)?)\s*\}$)"));
    double w = 0, h = 0;
    const auto match = form.match(*stored);
    if (match.hasMatch()) {
        w = QLocale::c().toDouble(match.captured(1));
        h = QLocale::c().toDouble(match.captured(2));
    }
    // Text that does not match leaves 0 by 0 and so gives the minimum, 700 by 460; "{500, 900}"
    // gives 700 by 900.
    return {w <= minimumSize.width() ? minimumSize.width() : w, h <= minimumSize.height() ? minimumSize.height() : h};
}

QString sizeText(QSizeF size)
{
    // Must stay readable by the pattern in panelSize(). Numbers are written with six significant
    // digits.
    return u'{' + QString::number(size.width()) + QStringLiteral(", ") + QString::number(size.height()) + u'}';
}

double queueWidth(double bodyWidth)
{
    // A body of 600 gives 220, 750 gives 250 and 900 gives 290.
    return std::min(std::max(bodyWidth / 3, 220.0), 290.0);
}

double firedLimit(double middleHeight)
{
    return std::max(120.0, 0.36 * middleHeight);
}

} // namespace InboxGeometry
