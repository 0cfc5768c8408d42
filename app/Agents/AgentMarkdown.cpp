/*
 * Turns inline Markdown into a flat list of styled text spans. parseInline scans the text once
 * into nodes, which hold either finished spans (text, code, links) or a run of emphasis marks.
 * matchDelimiters then pairs the runs and sets the style on every node between a pair, and flatten
 * writes the nodes out, joining neighbours of equal style. Marks that found no partner come out as
 * ordinary text, so malformed input is shown rather than rejected.
 */
#include "Agents/AgentMarkdown.h"

namespace {

// A null delimiter means the node carries spans; otherwise it is a run of marks and count is how
// many are still unpaired. The three style flags come from pairs around the node and are added to
// the spans' own styles in flatten.
struct Node {
    QList<AgentTextSpan> spans; // text, code and link nodes
    QChar delimiter;            // '*', '_' or '~' for a delimiter run
    int count = 0;
    bool canOpen = false;
    bool canClose = false;
    bool strong = false;
    bool emphasis = false;
    bool strike = false;
};

bool isPunctuation(QChar c)
{
    return c.isPunct() || c.isSymbol();
}

bool isAsciiPunctuation(QChar c)
{
    // Only ASCII marks can be escaped, so a backslash before a letter or other character stays in
    // the text.
    return c.unicode() < 128 && (c.isPunct() || c.isSymbol());
}

void appendText(QList<Node> &nodes, const QString &text)
{
    if (text.isEmpty())
        return;
    if (!nodes.isEmpty() && nodes.last().delimiter.isNull() && nodes.last().spans.size() == 1
        && !nodes.last().spans.first().code && nodes.last().spans.first().link.isEmpty())
        nodes.last().spans.first().text += text;
    else
        nodes.append(Node{{AgentTextSpan{text}}, {}, 0, false, false, false, false, false});
}

// The index after a run of `n` backticks closing a code span, searched from
// `from`; -1 when none closes it.
qsizetype closingBackticks(const QString &text, qsizetype from, qsizetype n)
{
    qsizetype i = from;
    while (i < text.size()) {
        if (text[i] != u'`') {
            ++i;
            continue;
        }
        qsizetype run = 0;
        while (i + run < text.size() && text[i + run] == u'`')
            ++run;
        // The run must be exactly as long as the opening one; others are skipped whole. In ``a`b``
        // the single backtick is content. The result is where the closing run starts, and the
        // caller adds its length.
        if (run == n)
            return i;
        i += run;
    }
    return -1;
}

QList<AgentTextSpan> parseInline(const QString &text);

// "[label](address)" starting at `at`; the index after it, or -1.
qsizetype link(const QString &text, qsizetype at, QString &label, QString &address)
{
    int depth = 0;
    qsizetype close = -1;
    for (qsizetype i = at; i < text.size(); ++i) {
        const QChar c = text[i];
        // An escaped bracket neither opens nor closes the label.
        if (c == u'\\') {
            ++i;
            continue;
        }
        if (c == u'\n' && i + 1 < text.size() && text[i + 1] == u'\n')
            return -1;
        // Brackets nest: in "[a[b]](x)" the depth goes 1, 2, 1, 0, so the label is "a[b]".
        if (c == u'[')
            ++depth;
        else if (c == u']' && --depth == 0) {
            close = i;
            break;
        }
    }
    if (close < 0 || close + 1 >= text.size() || text[close + 1] != u'(')
        return -1;
    int parens = 0;
    for (qsizetype i = close + 2; i < text.size(); ++i) {
        const QChar c = text[i];
        // Any space ends the attempt, so an address followed by a quoted title is not taken as a
        // link.
        if (c.isSpace())
            return -1;
        if (c == u'(')
            ++parens;
        else if (c == u')') {
            // Inner parentheses must balance: "[x](a(b))" gives the address "a(b)". An empty label
            // is refused, an empty address is not.
            if (parens == 0) {
                label = text.mid(at + 1, close - at - 1);
                address = text.mid(close + 2, i - close - 2);
                return label.isEmpty() ? -1 : i + 1;
            }
            --parens;
        }
    }
    return -1;
}

Node delimiterRun(const QString &text, qsizetype at, qsizetype length)
{
    const QChar c = text[at];
    // The ends of the text count as spaces, so a run at the very start can open and one at the
    // very end can close.
    const QChar before = at > 0 ? text[at - 1] : QChar(u' ');
    const QChar after = at + length < text.size() ? text[at + length] : QChar(u' ');
    const bool leftFlanking =
        !after.isSpace() && (!isPunctuation(after) || before.isSpace() || isPunctuation(before));
    const bool rightFlanking =
        !before.isSpace() && (!isPunctuation(before) || after.isSpace() || isPunctuation(after));
    Node node;
    node.delimiter = c;
    node.count = int(length);
    // Underscores are stricter than the other marks so that names survive: in snake_case the run
    // touches letters on both sides and may neither open nor close.
    if (c == u'_') {
        node.canOpen = leftFlanking && (!rightFlanking || isPunctuation(before));
        node.canClose = rightFlanking && (!leftFlanking || isPunctuation(after));
    } else {
        node.canOpen = leftFlanking;
        node.canClose = rightFlanking;
    }
    // Three or more tildes never strike and stay as text.
    if (c == u'~' && length > 2)
        node.canOpen = node.canClose = false;
    return node;
}

// Takes closers from left to right and looks back for the nearest fitting opener. Nodes are
// changed but never added or removed, so the references into the list hold throughout.
void matchDelimiters(QList<Node> &nodes)
{
    for (qsizetype closer = 0; closer < nodes.size(); ++closer) {
        while (nodes[closer].canClose && nodes[closer].count > 0) {
            Node &c = nodes[closer];
            qsizetype opener = -1;
            for (qsizetype o = closer - 1; o >= 0; --o) {
                const Node &n = nodes[o];
                if (n.delimiter != c.delimiter || !n.canOpen || n.count == 0)
                    continue;
                // Tildes pair only with a run of equal length. For the other marks, if either run
                // could both open and close, lengths adding up to a multiple of three do not pair
                // unless both are such multiples. In "*foo**bar*" the inner run is refused (1 + 2
                // = 3), so the outer stars pair and "**" stays as text.
                if (c.delimiter == u'~') {
                    if (n.count != c.count)
                        continue;
                } else if ((n.canClose || c.canOpen) && (n.count + c.count) % 3 == 0
                           && !(n.count % 3 == 0 && c.count % 3 == 0)) {
                    continue;
                }
                opener = o;
                break;
            }
            if (opener < 0)
                break;
            Node &o = nodes[opener];
            // Two marks make strong, one makes emphasis, and the loop goes on with what is left.
            // For "***a***" the first round uses 2 of 3 on each side and the second the last one,
            // so "a" gets both styles.
            const int use = c.delimiter == u'~' ? c.count : (o.count >= 2 && c.count >= 2 ? 2 : 1);
            for (qsizetype i = opener + 1; i < closer; ++i) {
                Node &inner = nodes[i];
                if (c.delimiter == u'~')
                    inner.strike = true;
                else if (use == 2)
                    inner.strong = true;
                else
                    inner.emphasis = true;
                // Marks left open inside a matched pair are text.
                if (!inner.delimiter.isNull())
                    inner.canOpen = inner.canClose = false;
            }
            o.count -= use;
            c.count -= use;
        }
    }
}

QList<AgentTextSpan> flatten(const QList<Node> &nodes)
{
    QList<AgentTextSpan> result;
    auto add = [&result](AgentTextSpan span, const Node &node) {
        span.strong = span.strong || node.strong;
        span.emphasis = span.emphasis || node.emphasis;
        span.strike = span.strike || node.strike;
        // A run whose marks were all used has a count of 0 and leaves nothing behind.
        if (span.text.isEmpty())
            return;
        if (!result.isEmpty()) {
            AgentTextSpan &last = result.last();
            // Joining hides the node borders: "2 * 3" is three nodes, but the unpaired star is as
            // plain as its neighbours and one span comes out.
            if (last.strong == span.strong && last.emphasis == span.emphasis && last.code == span.code
                && last.strike == span.strike && last.link == span.link) {
                last.text += span.text;
                return;
            }
        }
        result.append(std::move(span));
    };
    for (const Node &node : nodes) {
        if (!node.delimiter.isNull())
            add(AgentTextSpan{QString(node.count, node.delimiter)}, node);
        else
            for (const AgentTextSpan &span : node.spans)
                add(span, node);
    }
    return result;
}

QList<AgentTextSpan> parseInline(const QString &text)
{
    QList<Node> nodes;
    QString pending;
    auto flush = [&] {
        appendText(nodes, pending);
        pending.clear();
    };
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        // Escapes are handled before any mark is looked at, so an escaped star or backtick reaches
        // the text without starting anything.
        if (c == u'\\' && i + 1 < text.size() && isAsciiPunctuation(text[i + 1])) {
            pending += text[i + 1];
            i += 2;
            continue;
        }
        if (c == u'`') {
            qsizetype run = 0;
            while (i + run < text.size() && text[i + run] == u'`')
                ++run;
            const qsizetype end = closingBackticks(text, i + run, run);
            // Without a closing run the whole opening run becomes text; stepping over only one
            // backtick would let the rest match as a shorter run.
            if (end < 0) {
                pending += text.mid(i, run);
                i += run;
                continue;
            }
            QString content = text.mid(i + run, end - i - run);
            // One space is dropped from each end, which lets code begin or end with a backtick:
            // "`` `a` ``" gives "`a`". Content of spaces only is kept as it is.
            if (content.size() >= 2 && content.front() == u' ' && content.back() == u' '
                && content.trimmed().size() > 0)
                content = content.mid(1, content.size() - 2);
            flush();
            AgentTextSpan span{content};
            span.code = true;
            nodes.append(Node{{span}, {}, 0, false, false, false, false, false});
            i = end + run;
            continue;
        }
        if (c == u'[') {
            QString label;
            QString address;
            const qsizetype end = link(text, i, label, address);
            // When this is no link, the bracket falls through and is added as plain text below.
            if (end > 0) {
                flush();
                // The label is parsed on its own, so marks inside it cannot pair with marks
                // outside. The address is set on every inner span and replaces that of a link
                // nested in the label.
                QList<AgentTextSpan> inner = parseInline(label);
                for (AgentTextSpan &span : inner)
                    span.link = address;
                nodes.append(Node{inner, {}, 0, false, false, false, false, false});
                i = end;
                continue;
            }
        }
        if (c == u'*' || c == u'_' || c == u'~') {
            qsizetype run = 0;
            while (i + run < text.size() && text[i + run] == c)
                ++run;
            // Pending text has to become a node before the run does, since matching and output
            // both rely on the nodes being in text order.
            flush();
            nodes.append(delimiterRun(text, i, run));
            i += run;
            continue;
        }
        pending += c;
        ++i;
    }
    flush();
    matchDelimiters(nodes);
    return flatten(nodes);
}

} // namespace

namespace AgentMarkdown {

QList<AgentTextSpan> spans(const QString &text)
{
    return parseInline(text);
}

QString plain(const QList<AgentTextSpan> &spans)
{
    QString text;
    for (const AgentTextSpan &span : spans)
        text += span.text;
    return text;
}

} // namespace AgentMarkdown
