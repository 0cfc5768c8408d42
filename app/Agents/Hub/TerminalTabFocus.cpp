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

QString otherForm(const QString &path)
{
    if (path.startsWith(QStringLiteral("/private/")))
        return path.mid(8);
    return QStringLiteral("/private") + path;
}

} // namespace

QString TerminalTabFocus::escaped(const QString &value)
{
    QString text = value;
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'"', QStringLiteral("\\\""));
    return text;
}

QStringList TerminalTabFocus::cmuxPathCandidates(const QString &folder)
{
    QStringList forms{folder};
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    if (!resolved.isEmpty())
        forms.append(resolved);
    forms.append(otherForm(folder));
    if (!resolved.isEmpty())
        forms.append(otherForm(resolved));
    forms.removeDuplicates();
    return forms;
}

std::optional<QString> TerminalTabFocus::condition(const std::optional<QString> &surface,
                                                   const std::optional<QString> &folder)
{
    if (surface)
        return QStringLiteral("id of term is \"") + escaped(*surface) + u'"';
    if (!folder)
        return std::nullopt;
    QStringList clauses;
    for (const QString &form : cmuxPathCandidates(*folder))
        clauses.append(QStringLiteral("working directory of term is \"") + escaped(form) + u'"');
    return clauses.join(QStringLiteral(" or "));
}

std::optional<QString> TerminalTabFocus::surfaceID(const QList<QStringList> &environments)
{
    for (const QStringList &strings : environments)
        for (const QString &entry : strings)
            if (entry.startsWith(QStringLiteral("CMUX_SURFACE_ID=")) && entry.size() > 16)
                return entry.mid(16);
    return std::nullopt;
}

std::optional<QString> TerminalTabFocus::selectScript(const QString &bundleID, const std::optional<QString> &tty,
                                                      const std::optional<QString> &condition)
{
    if (bundleID == QLatin1String(terminal)) {
        if (!tty)
            return std::nullopt;
        return lines({QStringLiteral("tell application \"Terminal\""), indent(2, QStringLiteral("repeat with w in windows")),
                      indent(4, QStringLiteral("repeat with t in tabs of w")),
                      indent(6, QStringLiteral("if tty of t is \"/dev/") + escaped(*tty) + QStringLiteral("\" then")),
                      indent(8, QStringLiteral("set selected of t to true")), indent(8, QStringLiteral("set index of w to 1")),
                      indent(8, QStringLiteral("return \"found\"")), indent(6, QStringLiteral("end if")),
                      indent(4, QStringLiteral("end repeat")), indent(2, QStringLiteral("end repeat")),
                      QStringLiteral("end tell")});
    }
    if (bundleID == QLatin1String(iterm)) {
        if (!tty)
            return std::nullopt;
        return lines({QStringLiteral("tell application \"iTerm2\""), indent(2, QStringLiteral("repeat with w in windows")),
                      indent(4, QStringLiteral("repeat with t in tabs of w")),
                      indent(6, QStringLiteral("repeat with s in sessions of t")),
                      indent(8, QStringLiteral("if tty of s is \"/dev/") + escaped(*tty) + QStringLiteral("\" then")),
                      indent(10, QStringLiteral("select s")), indent(10, QStringLiteral("select t")),
                      indent(10, QStringLiteral("select w")), indent(10, QStringLiteral("return \"found\"")),
                      indent(8, QStringLiteral("end if")), indent(6, QStringLiteral("end repeat")),
                      indent(4, QStringLiteral("end repeat")), indent(2, QStringLiteral("end repeat")),
                      QStringLiteral("end tell")});
    }
    if (bundleID == QLatin1String(cmux) || bundleID == QLatin1String(ghostty)) {
        if (!condition)
            return std::nullopt;
        const bool isCmux = bundleID == QLatin1String(cmux);
        QStringList parts{QStringLiteral("tell application \"") + (isCmux ? QStringLiteral("cmux") : QStringLiteral("Ghostty"))
                              + u'"',
                          indent(2, QStringLiteral("repeat with w in windows")),
                          indent(4, QStringLiteral("repeat with t in tabs of w")),
                          indent(6, QStringLiteral("repeat with term in terminals of t")),
                          indent(8, QStringLiteral("if ") + *condition + QStringLiteral(" then"))};
        if (isCmux)
            parts << indent(10, QStringLiteral("select tab t")) << indent(10, QStringLiteral("focus term"))
                  << indent(10, QStringLiteral("activate window w"));
        else
            parts << indent(10, QStringLiteral("focus term"));
        parts << indent(10, QStringLiteral("return \"found\"")) << indent(8, QStringLiteral("end if"))
              << indent(6, QStringLiteral("end repeat")) << indent(4, QStringLiteral("end repeat"))
              << indent(2, QStringLiteral("end repeat")) << QStringLiteral("end tell");
        return lines(parts);
    }
    return std::nullopt;
}

std::optional<QString> TerminalTabFocus::typeScript(const QString &text, const QString &bundleID,
                                                    const std::optional<QString> &tty,
                                                    const std::optional<QString> &condition)
{
    const QString typed = escaped(text);
    if (bundleID == QLatin1String(terminal)) {
        if (!tty)
            return std::nullopt;
        return lines({QStringLiteral("tell application \"Terminal\""), indent(2, QStringLiteral("repeat with w in windows")),
                      indent(4, QStringLiteral("repeat with t in tabs of w")),
                      indent(6, QStringLiteral("if tty of t is \"/dev/") + escaped(*tty) + QStringLiteral("\" then")),
                      indent(8, QStringLiteral("do script \"") + typed + QStringLiteral("\" in t")),
                      indent(8, QStringLiteral("return \"found\"")), indent(6, QStringLiteral("end if")),
                      indent(4, QStringLiteral("end repeat")), indent(2, QStringLiteral("end repeat")),
                      QStringLiteral("end tell")});
    }
    if (bundleID == QLatin1String(iterm)) {
        if (!tty)
            return std::nullopt;
        return lines({QStringLiteral("tell application \"iTerm2\""), indent(2, QStringLiteral("repeat with w in windows")),
                      indent(4, QStringLiteral("repeat with t in tabs of w")),
                      indent(6, QStringLiteral("repeat with s in sessions of t")),
                      indent(8, QStringLiteral("if tty of s is \"/dev/") + escaped(*tty) + QStringLiteral("\" then")),
                      indent(10, QStringLiteral("tell s to write text \"") + typed + u'"'),
                      indent(10, QStringLiteral("return \"found\"")), indent(8, QStringLiteral("end if")),
                      indent(6, QStringLiteral("end repeat")), indent(4, QStringLiteral("end repeat")),
                      indent(2, QStringLiteral("end repeat")), QStringLiteral("end tell")});
    }
    if (bundleID == QLatin1String(cmux)) {
        if (!condition)
            return std::nullopt;
        return lines({QStringLiteral("tell application \"cmux\""), indent(2, QStringLiteral("repeat with w in windows")),
                      indent(4, QStringLiteral("repeat with t in tabs of w")),
                      indent(6, QStringLiteral("repeat with term in terminals of t")),
                      indent(8, QStringLiteral("if ") + *condition + QStringLiteral(" then")),
                      indent(10, QStringLiteral("input text \"") + typed + QStringLiteral("\" to term")),
                      indent(10, QStringLiteral("perform action \"text:\\r\" on term")),
                      indent(10, QStringLiteral("return \"found\"")), indent(8, QStringLiteral("end if")),
                      indent(6, QStringLiteral("end repeat")), indent(4, QStringLiteral("end repeat")),
                      indent(2, QStringLiteral("end repeat")), QStringLiteral("end tell")});
    }
    return std::nullopt;
}
