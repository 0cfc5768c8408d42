#pragma once
// What is typed into an agent's terminal for a reply of up to five lines.
// With bracketed paste on (the agent asked for it), the words go between the
// paste marks, so their line breaks stay line breaks and do not act as
// Return; without it, each line break becomes a space. Either way control
// characters (escape, Ctrl-C, backspace ...) are taken out, so a reply can
// neither end the paste early nor act as a key, and one Return follows.

#include <QtCore/QString>

namespace AgentTypedReply {

QString keys(const QString &words, bool bracketedPaste);

} // namespace AgentTypedReply
