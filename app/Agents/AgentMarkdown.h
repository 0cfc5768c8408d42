#pragma once
// The inline Markdown of an agent's replies: emphasis, strong emphasis, code
// spans, links and strikethrough take effect; every other mark, every space
// and every line break stays as typed (no block parsing: "# " or "- " at the
// start of a line is text). The result is runs of plain text with a style,
// never markup: the views apply the styles to plain text.

#include <QtCore/QList>
#include <QtCore/QString>

struct AgentTextSpan {
    QString text;
    bool strong = false;
    bool emphasis = false;
    bool code = false;
    bool strike = false;
    QString link; // the address of a link's text; empty otherwise

    bool operator==(const AgentTextSpan &) const = default;
};

namespace AgentMarkdown {

// Adjacent runs of the same style are merged; an empty text gives no run.
QList<AgentTextSpan> spans(const QString &text);
// The runs' texts joined: what the reader sees.
QString plain(const QList<AgentTextSpan> &spans);

} // namespace AgentMarkdown
