/*
 * Builds AppleScript source as text that looks for one tab, session or terminal of another
 * application and acts on the first match. selectScript and typeScript choose the loops, the test
 * and the actions by bundle id, and search nests them into a script. Terminal and iTerm2 are
 * matched by tty; cmux and Ghostty need the clause that condition makes beforehand, which can take
 * its surface from surfaceID. No script runs here and no state is kept between calls.
 */
#include "Agents/Hub/TerminalTabFocus.h"

#include <QtCore/QFileInfo>

namespace {

QString lines(const QStringList &parts)
{
    return parts.join(u'\n');
}

QString indent(int spaces, const QString &text)
{
    return QString(spaces, u' ') + text;
}

// Every script walks the terminal's windows (and tabs, sessions...) down to
// the one that matches, acts on it and answers "found":
//     tell application "<app>"
//       repeat with ... (one level per loop)
//         if <test> then
//           <actions>
//           return "found"
//         end if
//       end repeat ...
//     end tell
QString search(const QString &app, const QStringList &loops, const QString &test, const QStringList &actions)
{
    // The application name, loops, test and actions go in as given, so callers escape any outside
    // value before it gets here.
    QStringList out{QStringLiteral("tell application \"") + app + u'"'};
    int depth = 2;
    // Each loop moves the next line two spaces in: with two loops the `if` stands at 6 and the
    // actions at 8.
    for (const QString &loop : loops) {
        out << indent(depth, loop);
        depth += 2;
    }
    out << indent(depth, QStringLiteral("if ") + test + QStringLiteral(" then"));
    for (const QString &action : actions)
        out << indent(depth + 2, action);
    // Returning here ends the script at the first match; a run that matches nothing ends without
    // the answer "found".
    out << indent(depth + 2, QStringLiteral("return \"found\"")) << indent(depth, QStringLiteral("end if"));
    // Closes one `end repeat` per loop, innermost first, which brings the depth back to 2.
    for (qsizetype level = loops.size(); level > 0; --level) {
        depth -= 2;
        out << indent(depth, QStringLiteral("end repeat"));
    }
    out << QStringLiteral("end tell");
    return lines(out);
}

// The loop variables w, t, s and term are used by name in the tests and actions below, so a rename
// here has to be made there too.
const QStringList terminalLoops{QStringLiteral("repeat with w in windows"), QStringLiteral("repeat with t in tabs of w")};
const QStringList itermLoops{QStringLiteral("repeat with w in windows"), QStringLiteral("repeat with t in tabs of w"),
                             QStringLiteral("repeat with s in sessions of t")};
const QStringList termLoops{QStringLiteral("repeat with w in windows"), QStringLiteral("repeat with t in tabs of w"),
                            QStringLiteral("repeat with term in terminals of t")};

QString ttyTest(const QString &of, const QString &tty)
{
    // `tty` comes without "/dev/", since the prefix is added here: "ttys003" with "t" gives `tty
    // of t is "/dev/ttys003"`.
    return QStringLiteral("tty of ") + of + QStringLiteral(" is \"/dev/") + TerminalTabFocus::escaped(tty) + u'"';
}

QString otherForm(const QString &path)
{
    // The slash after "private" is part of the test, so "/privateer" is not cut. Only the eight
    // characters of "/private" go: "/private/tmp/x" becomes "/tmp/x", and "/tmp/x" becomes
    // "/private/tmp/x".
    if (path.startsWith(QStringLiteral("/private/")))
        return path.mid(8);
    return QStringLiteral("/private") + path;
}

} // namespace

QString TerminalTabFocus::escaped(const QString &value)
{
    QString text = value;
    // Backslashes have to go first: the other way round, the backslash put before each quote would
    // itself be doubled and the quote would end the script's string.
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'"', QStringLiteral("\\\""));
    return text;
}

QStringList TerminalTabFocus::cmuxPathCandidates(const QString &folder)
{
    QStringList forms{folder};
    // Empty when the folder does not exist; the list then holds just the given path and its other
    // form.
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    if (!resolved.isEmpty())
        forms.append(resolved);
    forms.append(otherForm(folder));
    if (!resolved.isEmpty())
        forms.append(otherForm(resolved));
    // Where /tmp links to /private/tmp, "/tmp/x" yields four entries but two distinct ones. The
    // first of each is kept, so the given path stays in front.
    forms.removeDuplicates();
    return forms;
}

std::optional<QString> TerminalTabFocus::condition(const std::optional<QString> &surface,
                                                   const std::optional<QString> &folder)
{
    // A surface wins and the folder is then ignored. The application is not known here, so the
    // caller decides whether a surface applies.
    if (surface)
        return QStringLiteral("id of term is \"") + escaped(*surface) + u'"';
    if (!folder)
        return std::nullopt;
    // A path and its other form always differ, so there are at least two clauses to join and the
    // test is never blank.
    QStringList clauses;
    for (const QString &form : cmuxPathCandidates(*folder))
        clauses.append(QStringLiteral("working directory of term is \"") + escaped(form) + u'"');
    return clauses.join(QStringLiteral(" or "));
}

std::optional<QString> TerminalTabFocus::surfaceID(const QList<QStringList> &environments)
{
    // The lists are read in order, so the nearest process that has an id wins over its parents.
    // The prefix is 16 characters long; an entry with nothing after it is skipped and the search
    // goes on.
    for (const QStringList &strings : environments)
        for (const QString &entry : strings)
            if (entry.startsWith(QStringLiteral("CMUX_SURFACE_ID=")) && entry.size() > 16)
                return entry.mid(16);
    return std::nullopt;
}

std::optional<QString> TerminalTabFocus::selectScript(const QString &bundleID, const std::optional<QString> &tty,
                                                      const std::optional<QString> &condition)
{
    // A known application without what it is matched by gives nothing at once; no other way of
    // matching is tried.
    if (bundleID == QLatin1String(terminal)) {
        if (!tty)
            return std::nullopt;
        // Selecting the tab alone would leave its window where it is, so the window is also moved
        // to index 1, the front.
        return search(QStringLiteral("Terminal"), terminalLoops, ttyTest(QStringLiteral("t"), *tty),
                      {QStringLiteral("set selected of t to true"), QStringLiteral("set index of w to 1")});
    }
    if (bundleID == QLatin1String(iterm)) {
        if (!tty)
            return std::nullopt;
        return search(QStringLiteral("iTerm2"), itermLoops, ttyTest(QStringLiteral("s"), *tty),
                      {QStringLiteral("select s"), QStringLiteral("select t"), QStringLiteral("select w")});
    }
    if (bundleID == QLatin1String(cmux)) {
        if (!condition)
            return std::nullopt;
        // The condition goes in unescaped because it is a whole clause whose values condition has
        // already escaped.
        return search(QStringLiteral("cmux"), termLoops, *condition,
                      {QStringLiteral("select tab t"), QStringLiteral("focus term"), QStringLiteral("activate window w")});
    }
    if (bundleID == QLatin1String(ghostty)) {
        if (!condition)
            return std::nullopt;
        return search(QStringLiteral("Ghostty"), termLoops, *condition, {QStringLiteral("focus term")});
    }
    return std::nullopt;
}

std::optional<QString> TerminalTabFocus::typeScript(const QString &text, const QString &bundleID,
                                                    const std::optional<QString> &tty,
                                                    const std::optional<QString> &condition)
{
    // Escaped once for every branch, so the branches must insert `typed` and not `text`.
    const QString typed = escaped(text);
    if (bundleID == QLatin1String(terminal)) {
        if (!tty)
            return std::nullopt;
        // `do script` with a target tab enters the text there and ends it with Return, so no
        // separate key is sent.
        return search(QStringLiteral("Terminal"), terminalLoops, ttyTest(QStringLiteral("t"), *tty),
                      {QStringLiteral("do script \"") + typed + QStringLiteral("\" in t")});
    }
    if (bundleID == QLatin1String(iterm)) {
        if (!tty)
            return std::nullopt;
        return search(QStringLiteral("iTerm2"), itermLoops, ttyTest(QStringLiteral("s"), *tty),
                      {QStringLiteral("tell s to write text \"") + typed + u'"'});
    }
    if (bundleID == QLatin1String(cmux)) {
        if (!condition)
            return std::nullopt;
        // The text and the Return are two actions here. The doubled backslash leaves `\r` in the
        // script for AppleScript to read, not a carriage return in the script itself.
        return search(QStringLiteral("cmux"), termLoops, *condition,
                      {QStringLiteral("input text \"") + typed + QStringLiteral("\" to term"),
                       QStringLiteral("perform action \"text:\\r\" on term")});
    }
    // Ghostty ends up here like an unknown application, so a tab that selectScript can reach may
    // still have no script for typing.
    return std::nullopt;
}
