/*
 * Finds a choice menu drawn on a terminal screen and works out the keys that pick one of its
 * choices. `AgentMenu::parse` strips frames and scrollbars from the rows, lets three finders
 * search them for numbered or marked lists, aligned labels and one-row menus, and keeps the find
 * that ends lowest. It then looks above the menu for a question or a command. `keys` and `offered`
 * work on that result, while `AgentStatusLine::parse` reads the progress line of a screen
 * separately. Lengths and columns are counted in code points throughout.
 */
#include "Agents/AgentMenu.h"

#include "Support/Text.h"

namespace {

using Chars = QList<char32_t>;

bool isCursor(char32_t c)
{
    return c == 0x276F || c == 0x203A || c == U'>' || c == 0x25B6 || c == 0x2192;
}

bool isRadio(char32_t c)
{
    return c == 0x25CB || c == 0x25CF || c == 0x25EF || c == 0x25C9;
}

bool isFrame(char32_t c)
{
    static const std::u32string frame = U"\u2502\u256D\u256E\u2570\u256F\u2500\u2503\u250C\u2510\u2514\u2518\u2501\u254E\u254F";
    return frame.find(c) != std::u32string::npos;
}

bool isScrollbar(char32_t c)
{
    return c >= 0x2580 && c <= 0x259F;
}

bool isBlank(char32_t c)
{
    // Space separators and the tab.
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

// Takes the half-open range from `from` up to but not including `to`; a negative `to` means the
// end. A `from` at or past the end gives an empty text.
QString fromChars(const Chars &chars, qsizetype from = 0, qsizetype to = -1)
{
    if (to < 0)
        to = chars.size();
    QString out;
    for (qsizetype i = from; i < to; ++i)
        out += QString::fromUcs4(&chars[i], 1);
    return out;
}

Chars trimmedChars(const Chars &chars)
{
    qsizetype from = 0;
    qsizetype to = chars.size();
    while (from < to && isBlank(chars[from]))
        ++from;
    while (to > from && isBlank(chars[to - 1]))
        --to;
    return chars.mid(from, to - from);
}

QString trimmedText(const QString &text)
{
    return fromChars(trimmedChars(Text::codePoints(text)));
}

qsizetype length(const QString &text)
{
    return Text::codePoints(text).size();
}

// The shape a choice row was recognised by. `listed` continues a run only with rows of the same
// shape.
enum class Style { numbered, keyed, hinted };

struct ChoiceLine {
    Style style = Style::numbered;
    std::optional<int> number;
    QString label;
    bool cursor = false;
};

// Strips an optional cursor and then an optional radio mark, and tries the three shapes in turn.
// "> 2. No" gives number 2, label "No" and the cursor; "[y] Yes" gives the label "Yes" without a
// number. A row that starts with a digit is either a numbered choice or nothing: the other shapes
// are not tried.
std::optional<ChoiceLine> choiceLine(const QString &trimmed)
{
    Chars chars = Text::codePoints(trimmed);
    ChoiceLine line;
    qsizetype i = 0;
    if (i < chars.size() && isCursor(chars[i])) {
        line.cursor = true;
        ++i;
        while (i < chars.size() && chars[i] == U' ')
            ++i;
    }
    if (i < chars.size() && isRadio(chars[i])) {
        ++i;
        while (i < chars.size() && chars[i] == U' ')
            ++i;
    }
    const Chars rest = chars.mid(i);
    qsizetype digits = 0;
    while (digits < rest.size() && QChar::isDigit(rest[digits]))
        ++digits;
    if (digits > 0) {
        // Longer numbers, such as a year at the start of a sentence, are not choice numbers.
        if (digits > 2)
            return std::nullopt;
        bool ok = false;
        const int number = fromChars(rest, 0, digits).toInt(&ok);
        if (!ok)
            return std::nullopt;
        if (digits >= rest.size() || (rest[digits] != U'.' && rest[digits] != U')'))
            return std::nullopt;
        // The space after the mark keeps "3.5 GB" from reading as choice 3.
        if (digits + 1 >= rest.size() || rest[digits + 1] != U' ')
            return std::nullopt;
        line.label = fromChars(trimmedChars(rest.mid(digits + 1)));
        if (line.label.isEmpty())
            return std::nullopt;
        line.style = Style::numbered;
        line.number = number;
        return line;
    }
    if (rest.size() >= 4 && rest[0] == U'[' && rest[2] == U']' && rest[3] == U' ') {
        line.label = fromChars(trimmedChars(rest.mid(4)));
        if (line.label.isEmpty())
            return std::nullopt;
        line.style = Style::keyed;
        return line;
    }
    if (!rest.isEmpty() && rest.last() == U')') {
        const qsizetype open = rest.lastIndexOf(U'(');
        if (open > 0 && rest[open - 1] == U' ') {
            // Counts the characters between the brackets. In "Yes (y)" the bracket opens at 4 of 7
            // characters, so the hint is 7 - 1 - 5 = 1 long. Empty brackets and hints over 12
            // characters are refused, which keeps ordinary sentences with a remark at the end out.
            const qsizetype hint = rest.size() - 1 - (open + 1);
            line.label = fromChars(trimmedChars(rest.mid(0, open)));
            if (hint >= 1 && hint <= 12 && !line.label.isEmpty()) {
                line.style = Style::hinted;
                return line;
            }
        }
    }
    return std::nullopt;
}

// `start` and `end` are row indexes, both inclusive. `selected` is the number of a choice, counted
// from 1, not a position in `choices`.
struct Found {
    qsizetype start = 0;
    qsizetype end = 0;
    QList<AgentMenu::Choice> choices;
    int selected = 0;
    bool horizontal = false;
};

struct RunLine {
    qsizetype line;
    int number;
    QString label;
    bool cursor;
};

// Collects rows into a run and records a menu each time the run has two or more rows and one of
// them has the cursor. A later menu replaces an earlier one, and a run that breaks off leaves the
// recorded menu as it is. A list without a cursor is never reported.
std::optional<Found> listed(const QStringList &trimmed)
{
    QList<RunLine> run;
    std::optional<Style> lastStyle;
    std::optional<Found> found;
    for (qsizetype index = 0; index < trimmed.size(); ++index) {
        const auto choice = choiceLine(trimmed[index]);
        if (!choice)
            continue;
        if (!choice->number) {
            // Rows without numbers must follow each other directly and are numbered here from 1;
            // after a gap a new run starts.
            if (!run.isEmpty() && lastStyle == choice->style && index == run.last().line + 1)
                run.append({index, run.last().number + 1, choice->label, choice->cursor});
            else
                run = {{index, 1, choice->label, choice->cursor}};
        } else if (*choice->number == 1) {
            run = {{index, 1, choice->label, choice->cursor}};
        } else if (!run.isEmpty() && lastStyle == Style::numbered && *choice->number == run.last().number + 1) {
            // Numbered rows may have other text between them, such as a description under a
            // choice, because only the number has to follow on. After 1 and 2, a 4 clears the run.
            run.append({index, *choice->number, choice->label, choice->cursor});
        } else {
            run.clear();
        }
        lastStyle = choice->style;
        if (run.size() >= 2) {
            const auto cursor = std::find_if(run.begin(), run.end(), [](const RunLine &l) { return l.cursor; });
            if (cursor != run.end()) {
                Found made;
                made.start = run.first().line;
                made.end = run.last().line;
                for (const RunLine &l : run)
                    made.choices.append({l.number, l.label});
                made.selected = cursor->number;
                found = made;
            }
        }
    }
    return found;
}

qsizetype leadingSpaces(const QString &text)
{
    qsizetype n = 0;
    for (char32_t c : Text::codePoints(text)) {
        if (c != U' ')
            break;
        ++n;
    }
    return n;
}

bool beginsWithCursor(const QString &text)
{
    const Chars chars = Text::codePoints(text);
    return !chars.isEmpty() && isCursor(chars.first());
}

// Finds menus whose rows have no number or key, by the column where the labels start. `cleaned` is
// needed beside `trimmed` because it keeps the leading spaces. As plain text can line up by
// chance, a menu must have two to four rows, short labels and a key hint below.
std::optional<Found> aligned(const QStringList &cleaned, const QStringList &trimmed)
{
    std::optional<Found> found;
    auto neighbour = [&](qsizetype i, qsizetype labelColumn) {
        const QString &t = trimmed[i];
        if (t.isEmpty() || length(t) > 60 || choiceLine(t) || beginsWithCursor(t))
            return false;
        const qsizetype spaces = leadingSpaces(cleaned[i]);
        return spaces == labelColumn && spaces < length(cleaned[i]);
    };
    for (qsizetype index = 0; index < trimmed.size(); ++index) {
        const QString &line = trimmed[index];
        if (!beginsWithCursor(line) || choiceLine(line))
            continue;
        const qsizetype column = leadingSpaces(cleaned[index]);
        if (column >= length(cleaned[index]))
            continue;
        const Chars chars = Text::codePoints(line);
        qsizetype removed = 1;
        while (removed < chars.size() && chars[removed] == U' ')
            ++removed;
        const QString label = fromChars(trimmedChars(chars.mid(removed)));
        if (label.isEmpty() || length(label) > 60)
            continue;
        // In "  > Yes" the cursor is at column 2 and takes 2 characters with its space, so the
        // labels start at column 4. A neighbour "    No" has 4 leading spaces and belongs to the
        // menu.
        const qsizetype labelColumn = column + removed;
        qsizetype first = index;
        while (first - 1 >= 0 && neighbour(first - 1, labelColumn))
            --first;
        qsizetype last = index;
        while (last + 1 < trimmed.size() && neighbour(last + 1, labelColumn))
            ++last;
        const qsizetype rows = last - first + 1;
        if (rows < 2 || rows > 4)
            continue;
        bool hinted = false;
        // One of the two rows right below has to name a key; otherwise the rows are taken for
        // ordinary text.
        for (qsizetype i = last + 1; i <= last + 2 && i < trimmed.size(); ++i) {
            if (trimmed[i].contains(u"Enter") || trimmed[i].contains(u"Esc"))
                hinted = true;
        }
        if (!hinted)
            continue;
        Found made;
        made.start = first;
        made.end = last;
        for (qsizetype i = first; i <= last; ++i)
            made.choices.append({int(i - first + 1), i == index ? label : trimmed[i]});
        made.selected = int(index - first + 1);
        found = made;
    }
    return found;
}

// Finds a menu laid out side by side on one row. Choices are separated by at least two spaces, so
// a label may contain single ones: "> Yes   No" gives "> Yes" and "No". Exactly one piece must
// begin with the cursor, and one of the next three rows must show both arrow characters.
std::optional<Found> inlineMenu(const QStringList &trimmed)
{
    std::optional<Found> found;
    for (qsizetype index = 0; index < trimmed.size(); ++index) {
        QStringList pieces;
        for (const QString &piece : trimmed[index].split(QStringLiteral("  "))) {
            const QString t = trimmedText(piece);
            if (!t.isEmpty())
                pieces.append(t);
        }
        if (pieces.size() < 2)
            continue;
        qsizetype cursorAt = -1;
        int cursors = 0;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (beginsWithCursor(pieces[i])) {
                ++cursors;
                cursorAt = i;
            }
        }
        if (cursors != 1)
            continue;
        bool arrows = false;
        for (qsizetype i = index + 1; i <= index + 3 && i < trimmed.size(); ++i) {
            if (trimmed[i].contains(QChar(0x2190)) && trimmed[i].contains(QChar(0x2192)))
                arrows = true;
        }
        if (!arrows)
            continue;
        Found made;
        made.start = made.end = index;
        made.horizontal = true;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            QString label = pieces[i];
            if (i == cursorAt) {
                const Chars chars = Text::codePoints(label);
                qsizetype removed = 1;
                while (removed < chars.size() && chars[removed] == U' ')
                    ++removed;
                label = fromChars(chars, removed);
            }
            made.choices.append({int(i + 1), label});
        }
        made.selected = int(cursorAt + 1);
        found = made;
    }
    return found;
}

bool hasLetter(const QString &text)
{
    for (char32_t c : Text::codePoints(text)) {
        if (QChar::isLetter(c))
            return true;
    }
    return false;
}

// Tells whether a row is filled to its right edge, which suggests that its last word goes on in
// the next row. With a frame at the end, at most one space may stand before it: "│ abc │" reaches
// the edge, "│ abc   │" does not. Without a frame the row must be as long as `width`.
bool reachesEdge(const QString &screenLine, qsizetype width)
{
    Chars chars = Text::codePoints(screenLine);
    for (char32_t &c : chars) {
        if (isScrollbar(c))
            c = U' ';
    }
    while (!chars.isEmpty() && chars.last() == U' ')
        chars.removeLast();
    if (chars.isEmpty())
        return width <= 0;
    if (!isFrame(chars.last()))
        return chars.size() >= width;
    qsizetype i = chars.size() - 2;
    qsizetype spaces = 0;
    while (i >= 0 && chars[i] == U' ') {
        ++spaces;
        --i;
    }
    return spaces <= 1;
}

// Gives the nearest block of text above the menu as one line. Rows without letters are skipped
// first, then rows with letters are gathered upwards until one without any ends the block.
// `screen` and `trimmed` must have the same row indexes.
QString commandBlock(const QStringList &screen, const QStringList &trimmed, qsizetype start)
{
    qsizetype i = start - 1;
    while (i >= 0 && !hasLetter(trimmed[i]))
        --i;
    QList<qsizetype> block;
    while (i >= 0 && hasLetter(trimmed[i])) {
        block.prepend(i);
        --i;
    }
    // The real screen width is not passed in, so the longest row, without its trailing spaces,
    // stands for it.
    qsizetype width = 0;
    for (const QString &line : screen) {
        Chars chars = Text::codePoints(line);
        while (!chars.isEmpty() && chars.last() == U' ')
            chars.removeLast();
        width = std::max(width, chars.size());
    }
    QStringList pieces;
    bool continued = false;
    for (qsizetype index : block) {
        if (continued && !pieces.isEmpty())
            pieces.last() += trimmed[index];
        else
            pieces.append(trimmed[index]);
        // Only a row that is one unbroken word up to the edge is joined to the next without a
        // space. At width 10, "/usr/local" followed by "/bin -v" becomes "/usr/local/bin -v";
        // other rows are joined with a space.
        continued = !trimmed[index].contains(u' ') && reachesEdge(screen[index], width);
    }
    return pieces.join(u' ');
}

} // namespace

std::optional<AgentMenu> AgentMenu::parse(const QStringList &screen, int trailing)
{
    // Both lists get one entry for each screen row, so an index found in one is valid in the other
    // and in `screen`.
    QStringList cleaned;
    QStringList trimmed;
    for (const QString &line : screen) {
        Chars kept;
        for (char32_t c : Text::codePoints(line)) {
            if (!isFrame(c) && !isScrollbar(c))
                kept.append(c);
        }
        cleaned.append(fromChars(kept));
        trimmed.append(fromChars(trimmedChars(kept)));
    }
    std::optional<Found> best;
    for (const std::optional<Found> &candidate : {listed(trimmed), aligned(cleaned, trimmed), inlineMenu(trimmed)}) {
        // The lowest menu wins because newer output stands further down. On a tie the earlier
        // finder keeps its place, so a numbered list goes before aligned labels.
        if (candidate && (!best || candidate->end > best->end))
            best = candidate;
    }
    if (!best)
        return std::nullopt;
    int below = 0;
    for (qsizetype i = best->end + 1; i < trimmed.size(); ++i) {
        if (!trimmed[i].isEmpty())
            ++below;
    }
    // More than `trailing` non-empty rows below mean the screen has moved on and the menu is old
    // text. Empty rows do not count.
    if (below > trailing)
        return std::nullopt;
    AgentMenu menu;
    // Searches upwards through at most six non-empty rows, so the question nearest to the menu is
    // taken. It is cut after its first question mark, which drops a remark behind it.
    int looked = 0;
    for (qsizetype i = best->start - 1; i >= 0 && looked < 6; --i) {
        if (trimmed[i].isEmpty())
            continue;
        ++looked;
        const qsizetype mark = trimmed[i].indexOf(u'?');
        if (mark >= 0) {
            menu.question = trimmed[i].left(mark + 1);
            break;
        }
    }
    if (!menu.question) {
        const QString block = commandBlock(screen, trimmed, best->start);
        if (!block.isEmpty())
            menu.question = block;
    }
    menu.choices = best->choices;
    menu.selected = best->selected;
    menu.horizontal = best->horizontal;
    return menu;
}

// Moves from the selected choice to the wanted one and confirms with a carriage return. In a
// vertical menu, going from 1 to 3 gives two down arrows and the return; the selected choice
// itself needs only the return. One step for each number works because all three finders number
// their choices without gaps. `number` is not checked against the choices.
QString AgentMenu::keys(int number) const
{
    const int d = number - selected;
    QString arrow;
    if (horizontal)
        arrow = d >= 0 ? QStringLiteral("\x1b[C") : QStringLiteral("\x1b[D");
    else
        arrow = d >= 0 ? QStringLiteral("\x1b[B") : QStringLiteral("\x1b[A");
    return arrow.repeated(std::abs(d)) + u'\r';
}

// Shortens a menu of three or more choices to a plain Yes and No when its first label approves and
// its last refuses. The original numbers are kept, because `keys` counts its steps with them:
// "Yes", "Yes, always", "No" becomes 1 for Yes and 3 for No.
QList<AgentMenu::Choice> AgentMenu::offered() const
{
    if (choices.size() < 3)
        return choices;
    const QString &first = choices.first().label;
    const QString &last = choices.last().label;
    const bool approve = first.startsWith(u"Yes") || first.startsWith(u"Allow once") || first.startsWith(u"Run (once)");
    const bool refuse = last.startsWith(u"No") || last.startsWith(u"Deny") || last.startsWith(u"Skip");
    if (approve && refuse)
        return {{choices.first().number, QStringLiteral("Yes")}, {choices.last().number, QStringLiteral("No")}};
    return choices;
}

namespace AgentStatusLine {

// Searches the last `within` rows from the bottom up, so the lowest matching row wins. A row must
// begin with a spinner character, followed by a capitalised text and an opening bracket: "*
// Working (12s)" gives "Working…". Rows are not stripped of frames here, so one that starts with a
// frame does not match.
std::optional<QString> parse(const QStringList &screen, int within)
{
    static const std::u32string spinners = U"\u00B7\u2722\u2733\u2736\u273B\u273D*\u2022\u25E6";
    const qsizetype from = std::max<qsizetype>(0, screen.size() - within);
    for (qsizetype i = screen.size() - 1; i >= from; --i) {
        const Chars chars = trimmedChars(Text::codePoints(screen[i]));
        if (chars.isEmpty() || spinners.find(chars.first()) == std::u32string::npos)
            continue;
        qsizetype at = 1;
        while (at < chars.size() && chars[at] == U' ')
            ++at;
        const Chars rest = chars.mid(at);
        if (rest.isEmpty())
            continue;
        const qsizetype open = rest.indexOf(U'(');
        // The bracket must come within the first 41 characters after the spinner, which passes
        // over long sentences that merely start with a bullet.
        if (open < 0 || open > 40)
            continue;
        const Chars status = trimmedChars(rest.mid(0, open));
        if (status.isEmpty() || !QChar::isUpper(status.first()))
            continue;
        QString text = fromChars(status);
        if (!text.endsWith(QChar(0x2026)))
            text += QChar(0x2026);
        return text;
    }
    return std::nullopt;
}

} // namespace AgentStatusLine
