/*
 * Stacks rows downwards with a running y and derives the panel's size from where it ends, so
 * frames and size cannot disagree.
 */
#include "Bar/BarSideLayout.h"

namespace BarSideLayout {

// Gaps stand only between items. inbox(2, true) puts rows at y 56 and 102 and the line at 148, for
// a height of 200.
Inbox inbox(int rows, bool moreLine)
{
    Inbox out;
    double y = margin + inboxHeader;
    const double x = margin + 6, w = inboxWidth - 12;
    for (int i = 0; i < rows; ++i) {
        if (i > 0)
            y += inboxSpacing;
        out.rows << QRectF(x, y, w, inboxRow);
        y += inboxRow;
    }
    if (moreLine) {
        if (rows > 0)
            y += inboxSpacing;
        out.moreLine = QRectF(x, y, w, inboxMoreLine);
        y += inboxMoreLine;
    }
    y += 8;
    out.size = QSizeF(inboxWidth + 2 * margin, y + margin);
    return out;
}

// The group encloses the rows with 4 above and below. settings(1, 1) gives a group from y 62 to
// 106, the action at 118 and a height of 184.
Settings settings(int rows, int actions)
{
    Settings out;
    const double inner = margin + settingsPadding;
    const double w = settingsWidth - 2 * settingsPadding;
    double y = inner + settingsHeader + settingsSpacing;
    const double groupTop = y;
    y += 4;
    for (int i = 0; i < rows; ++i, y += settingsRow)
        out.rows << QRectF(inner + 4, y, w - 8, settingsRow);
    y += 4;
    out.group = QRectF(inner, groupTop, w, y - groupTop);
    y += settingsSpacing;
    for (int i = 0; i < actions; ++i, y += settingsRow)
        out.actions << QRectF(inner + 4, y, w - 8, settingsRow);
    y += settingsPadding;
    out.size = QSizeF(settingsWidth + 2 * margin, y + margin);
    return out;
}

} // namespace BarSideLayout
