/*
 * Turns a path text into a list of steps and walks those steps through a parsed JSON value. The
 * text constructor trims its input, hands it to a reader that cuts it into steps, and converts the
 * reader's internal exception into a WebError. Both lookups expand a step through the same helper,
 * children, so they agree on what a step selects and in what order: matches carries a list of
 * candidates with their paths from step to step, while first descends depth first and builds no
 * paths.
 */
#include "Support/JSONPath.h"

#include "Support/Text.h"
#include "Support/Whitespaces.h"
#include "Support/WebError.h"

using namespace Qt::StringLiterals;

namespace {

// Thrown by the reader and caught in the constructor. The text is a predicate, such as "has an
// unclosed [", because the constructor puts "The path" and the path itself in front of it.
struct PathProblem {
    QString problem;
};

// Holds only a view, so the text must outlive the reader. m_at is the next unread UTF-16 unit, and
// a step method moves it only after its whole step was accepted.
class PathReader {
public:
    explicit PathReader(QStringView text) : m_text(text) {}

    QList<JSONPath::Step> read()
    {
        QList<JSONPath::Step> steps;
        // Each step moves m_at forward or throws, so the loop ends. For ".items[0]" m_at goes 0,
        // 6, 9 and the steps are member "items" and index 0.
        while (m_at < m_text.size())
            steps.append(step());
        return steps;
    }

private:
    [[noreturn]] static void fail(QString problem) { throw PathProblem{std::move(problem)}; }

    bool atEnd(qsizetype at) const { return at >= m_text.size(); }
    char16_t unit(qsizetype at) const { return m_text[at].unicode(); }

    JSONPath::Step step()
    {
        const char16_t c = unit(m_at);
        if (c == u'.')
            return dotStep();
        if (c == u'[')
            return bracketStep();
        // Reads a whole code point, so a character made of two UTF-16 units appears intact in the
        // message.
        qsizetype i = m_at;
        const char32_t character = Text::codePointAt(m_text, i);
        fail(u"has "_s + QString::fromUcs4(&character, 1) + u" where a . or [ belongs"_s);
    }

    JSONPath::Step dotStep()
    {
        const qsizetype next = m_at + 1;
        if (atEnd(next))
            fail(u"has a dot with no name after it"_s);
        if (unit(next) == u'.')
            fail(u"uses .., which is not supported"_s);
        if (unit(next) == u'*') {
            m_at = next + 1;
            return JSONPath::Step::every();
        }
        qsizetype end = next;
        // i runs ahead and end follows only once the character is accepted, so the stopping
        // character stays unread. In ".a]" the name is "a", and the stray ] is then refused by the
        // next call of step().
        while (!atEnd(end)) {
            qsizetype i = end;
            const char32_t c = Text::codePointAt(m_text, i);
            if (c == u'.' || c == u'[' || c == u']' || Text::isWhiteSpace(c))
                break;
            end = i;
        }
        if (end == next)
            fail(u"has a dot with no name after it"_s);
        m_at = end;
        return JSONPath::Step::member(m_text.mid(next, end - next).toString());
    }

    JSONPath::Step bracketStep()
    {
        const qsizetype open = m_at;
        // A quote counts only directly after the bracket. Up to the next quote of the same kind
        // everything is the name, untrimmed and without escapes, so ['a.b'] is the single member
        // "a.b" and [''] is the empty name.
        if (!atEnd(open + 1) && (unit(open + 1) == u'\'' || unit(open + 1) == u'"')) {
            const QChar quote = m_text[open + 1];
            const qsizetype nameStart = open + 2;
            const qsizetype close = m_text.indexOf(quote, nameStart);
            if (close < 0)
                fail(u"has an unclosed quote"_s);
            if (atEnd(close + 1) || unit(close + 1) != u']')
                fail(u"has an unclosed ["_s);
            m_at = close + 2;
            return JSONPath::Step::member(m_text.mid(nameStart, close - nameStart).toString());
        }
        // Without a closing bracket the rest of the text serves as content, so a more specific
        // complaint wins: "[?x" is reported as a filter, while "[0" gets through as an index and
        // is refused by the check after the chain.
        qsizetype close = m_text.indexOf(u']', open + 1);
        const qsizetype contentEnd = close < 0 ? m_text.size() : close;
        const QString content = Text::trimmedWhitespaces(m_text.mid(open + 1, contentEnd - open - 1));
        JSONPath::Step step;
        if (content == u"*") {
            step = JSONPath::Step::every();
        } else if (content.isEmpty()) {
            fail(u"has [], which is not an index, * or a quoted name"_s);
        } else if (auto position = Text::parseInteger(content, true)) {
            step = JSONPath::Step::index(*position);
        } else if (content.startsWith(u'?')) {
            fail(u"uses a filter, which is not supported"_s);
        } else {
            fail(u"has ["_s + content + u"], which is not an index, * or a quoted name"_s);
        }
        if (close < 0)
            fail(u"has an unclosed ["_s);
        m_at = close + 1;
        return step;
    }

    QStringView m_text;
    qsizetype m_at = 0;
};

// Decides only how a name is printed. It is stricter than dotStep, which accepts "a+b" after a
// dot; such a name is printed as ['a+b'], and so is an empty one as [''].
bool isPlainName(QStringView name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size();) {
        const char32_t c = Text::codePointAt(name, i);
        if (!(QChar::isLetter(c) || QChar::isNumber(c) || c == u'_' || c == u'-' || c == u'$'))
            return false;
    }
    return true;
}

void appendPiece(QString &path, const JSONPath::Step &step)
{
    switch (step.kind) {
    case JSONPath::Step::Kind::member:
        if (isPlainName(step.name))
            path += u'.' + step.name;
        else
            path += u"['"_s + step.name + u"']"_s;
        return;
    case JSONPath::Step::Kind::index:
        path += u'[' + QString::number(step.position) + u']';
        return;
    case JSONPath::Step::Kind::every:
        path += u"[*]"_s;
        return;
    }
}

// The child values one step selects, each with the concrete step taken.
template <typename Visit>
void children(const JSONValue &value, const JSONPath::Step &step, Visit &&visit)
{
    switch (step.kind) {
    case JSONPath::Step::Kind::member:
        if (const JSONValue *member = value.member(step.name))
            visit(*member, step);
        return;
    case JSONPath::Step::Kind::index: {
        if (!value.isArray())
            return;
        const qint64 size = value.size();
        qint64 position = step.position;
        // In an array of 3, -1 becomes 2, while -4 becomes -1 and fails the range check below,
        // which means no match rather than an error.
        if (position < 0)
            position += size;
        // Passes on the resolved position, so a match found through [-1] shows [2] in its path.
        if (position >= 0 && position < size)
            visit(value.arrayValue()[position], JSONPath::Step::index(position));
        return;
    }
    case JSONPath::Step::Kind::every:
        if (value.isArray()) {
            const auto &elements = value.arrayValue();
            for (qsizetype i = 0; i < elements.size(); ++i)
                visit(elements[i], JSONPath::Step::index(i));
        } else if (value.isObject()) {
            // The object's stored order becomes the order of the matches. A value that is neither
            // array nor object selects nothing.
            for (const auto &member : value.objectValue())
                visit(member.value, JSONPath::Step::member(member.name));
        }
        return;
    }
}

// Returns a pointer into value, or null when no branch fits. A branch that ends early leaves found
// null, so the next sibling is tried: items[*].id skips elements without an id. children cannot be
// stopped, so later siblings are still visited after a hit, but their subtrees are not searched.
// The recursion is as deep as the number of steps.
const JSONValue *firstMatch(const JSONValue &value, const QList<JSONPath::Step> &steps, qsizetype at)
{
    if (at == steps.size())
        return &value;
    const JSONValue *found = nullptr;
    children(value, steps[at], [&](const JSONValue &child, const JSONPath::Step &) {
        if (!found)
            found = firstMatch(child, steps, at + 1);
    });
    return found;
}

} // namespace

JSONPath::JSONPath(QStringView text)
{
    const QString trimmed = Text::trimmedWhitespaces(text);
    if (trimmed.isEmpty())
        throw WebError::invalid(u"Write a path, like $.status or data.items[0].id."_s);
    // Brings the accepted spellings to one form in which each step starts with a dot or bracket:
    // "items[0]" becomes ".items[0]", and "$" alone becomes empty, giving no steps. Nothing is
    // inserted after a $, so "$items" is refused at the i.
    QString rest = trimmed;
    if (rest.startsWith(u'$'))
        rest.remove(0, 1);
    else if (!rest.startsWith(u'[') && !rest.startsWith(u'.'))
        rest.prepend(u'.');
    try {
        steps = PathReader(rest).read();
    } catch (const PathProblem &p) {
        throw WebError::invalid(u"The path "_s + trimmed + u' ' + p.problem
                                + u". Write it like $.data.items[0].status, with [*] for every element."_s);
    }
}

QList<JSONPath::Match> JSONPath::matches(const JSONValue &value) const
{
    struct Candidate {
        QString path;
        const JSONValue *value;
    };
    // Candidates point into value, and the values are copied only into the final results.
    // Expanding them in list order keeps the matches in order. With no steps the result is one
    // match, the whole value at "$".
    QList<Candidate> candidates{{u"$"_s, &value}};
    for (const Step &step : steps) {
        QList<Candidate> next;
        // as_const keeps the loop from detaching the list.
        for (const Candidate &candidate : std::as_const(candidates)) {
            children(*candidate.value, step, [&](const JSONValue &child, const Step &taken) {
                QString path = candidate.path;
                appendPiece(path, taken);
                next.append(Candidate{std::move(path), &child});
            });
        }
        candidates = std::move(next);
        if (candidates.isEmpty())
            break;
    }
    QList<Match> results;
    results.reserve(candidates.size());
    for (auto &candidate : candidates)
        results.append(Match{std::move(candidate.path), *candidate.value});
    return results;
}

std::optional<JSONValue> JSONPath::first(const JSONValue &value) const
{
    // Depth first: the first leaf reached is the first match in order.
    if (const JSONValue *found = firstMatch(value, steps, 0))
        return *found;
    return std::nullopt;
}

// Prints the steps as stored, so [-1] and [*] remain, unlike in Match::path, where they are
// resolved to positions or names.
QString JSONPath::description() const
{
    QString path = u"$"_s;
    for (const Step &step : steps)
        appendPiece(path, step);
    return path;
}

// Without a wildcard each step selects at most one child, so matches then returns at most one
// result.
bool JSONPath::isWildcard() const
{
    for (const Step &step : steps) {
        if (step.kind == Step::Kind::every)
            return true;
    }
    return false;
}
