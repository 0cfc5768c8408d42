#pragma once
// Which monitors get a cell of their own on the island and which fold into
// the one "more" cell, and in which order the shown ones stand. Pure.

#include <QtCore/QList>
#include <QtCore/QStringList>

namespace NotchRoster {

struct Entry {
    QString id;
    bool inNotch = false; // pinned: the notch mode "always", or the tour's demo monitor
    bool unseen = false;  // alerts nobody has acknowledged
    bool failing = false; // its file or its last check failed
    bool inHand = false;  // a live agent session works on it
    bool wanted() const { return inNotch || unseen || failing || inHand; }
    bool operator==(const Entry &) const = default;
};

struct Layout {
    QStringList shown;  // in the order the cells stand
    QStringList hidden; // in the order of the input
    bool operator==(const Layout &) const = default;
};

// Any smaller capacity counts as this: one monitor and the "more" cell.
constexpr int minimumCapacity = 2;

// `capacity` counts the "more" cell as a slot whenever anything is hidden.
Layout layout(const QList<Entry> &entries, int capacity);

} // namespace NotchRoster
