#pragma once
// The short agenda a monitor of timed items (meetings, on-call shifts) shows
// in its cell, and the one link its cell offers, such as a meeting's join
// link. Pure: the caller passes the items, the time and the time zone.

#include "Connectors/Items.h"

#include <QtCore/QTimeZone>

namespace NotchAgenda {

enum class Phase { now, soon, later };

struct Line {
    QString id;
    QString title;
    QString label;
    QString detail;
    std::optional<QString> aside;
    Phase phase = Phase::later;
    bool operator==(const Line &) const = default;
};

struct Action {
    QString title;
    QUrl url;
    bool acknowledges = true;
    bool operator==(const Action &) const = default;
};

// How long before its start an item's link becomes the action.
constexpr qint64 joinWindowSeconds = 900;

std::optional<Phase> phase(const ItemDetail &item, const QDateTime &now);
QList<Line> lines(const QList<std::pair<QString, ItemDetail>> &items, const QDateTime &now, const QTimeZone &zone);
// The live item with the latest start, else the upcoming one with the
// earliest start within the join window (or flagged as soon). Only web and
// mail links qualify: a row's link of any other scheme is never offered.
std::optional<Action> action(const QList<ItemDetail> &items, const QDateTime &now);

} // namespace NotchAgenda
