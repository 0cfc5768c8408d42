#pragma once
// The side panels' sizes and the frames of their rows, in the side panel's
// own coordinates (origin top-left, the chrome's shadow margin included), so
// that the view lays the rows out where the pointer poll looks for them.

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

namespace BarSideLayout {

constexpr double margin = 16;   // transparent room for the shadow
constexpr double inboxWidth = 340;
constexpr double inboxHeader = 40;
constexpr double inboxRow = 44;
constexpr double inboxSpacing = 2;
constexpr double inboxMoreLine = 28;
constexpr double settingsWidth = 360;
constexpr double settingsPadding = 14;
constexpr double settingsHeader = 20;
constexpr double settingsSpacing = 12;
constexpr double settingsRow = 36;

struct Inbox {
    QSizeF size;            // the whole panel, margins included
    QList<QRectF> rows;
    QRectF moreLine;        // empty without one
};
Inbox inbox(int rows, bool moreLine);

struct Settings {
    QSizeF size;
    QRectF group;           // the rounded background of the settings rows
    QList<QRectF> rows;
    QList<QRectF> actions;
};
Settings settings(int rows, int actions);

} // namespace BarSideLayout
