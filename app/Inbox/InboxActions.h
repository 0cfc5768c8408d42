#pragma once
// What the inbox's action bar shows for an entry at each density, and the
// undo toast's countdown: pure, so the views only lay them out.

#include "Inbox/InboxEntry.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace InboxActions {

enum class Density { full, compact, minimal };

enum class Op { interrupt, end, agent, snooze, resolve, done, text };

struct Control {
    Op op;
    QString icon;  // the symbol's name; empty for a plain text
    QString title; // the accessibility label, also shown when `words`
    bool words = true;
    QString key;   // the key cap; empty for none
    QString help;
    bool prominent = false;
    bool quiet = false;
    int number = 0; // the agent button's digit
    bool operator==(const Control &) const = default;
};

// What the agent side knows of the entry's session; filled by the agent hub
// once there is one.
struct SessionFacts {
    bool working = false; // the chat is at work: Interrupt is offered
    bool endable = false; // needsYou, starting, working or yourTurn: End is offered
};

struct Bar {
    QList<Control> leading;
    QList<Control> trailing;
};

// `agentsInstalled`: some coding agent is available at all.
Bar bar(const InboxEntry &entry, Density density, bool canSnooze, const SessionFacts &session, bool agentsInstalled);

// The widest density whose row fits; minimal when none does.
Density fit(double available, double fullWidth, double compactWidth);

// The toast's bar: the part of the 3 s still to wait, from 1 to 0.
double remaining(const QDateTime &until, const QDateTime &now);

} // namespace InboxActions
