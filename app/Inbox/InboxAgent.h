#pragma once
// How the inbox draws an entry's agent, as pure rules the views only lay
// out: the agent's mark (its colour and sign), the colour of its
// questions, the one line that says what it is doing, and the words of the
// detail's session bar.

#include "Inbox/InboxEntry.h"
#include "Inbox/InboxHubbing.h"

#include <QtCore/QString>
#include <QtGui/QColor>

namespace InboxAgent {

// The colour of an agent's mark and what is drawn in it, by raw kind: a
// letter (the sign) or one of our symbols, so that agents whose names begin
// alike still look apart.
QColor markColor(const QString &kind);
QString markSign(const QString &kind);
QString markSymbol(const QString &kind);
// The colour of the agent's questions: its mark's colour, except that an
// agent drawn in the neutral text colour gives way to the inbox's accent,
// answered as an invalid colour (the views put the accent in).
QColor askTint(const QString &kind);

struct Line {
    QString text;
    bool asks = false;    // in the agent's question colour, medium weight
    bool working = false; // one line, never cut, shimmering
    bool operator==(const Line &) const = default;
};
// What the entry's agent is doing; empty text for an entry without a session.
Line line(const InboxEntry &entry);

// The session bar's state words: the hub's asking list first, then its state.
QString stateWords(bool asking, const InboxHubbing::State &state);

} // namespace InboxAgent
