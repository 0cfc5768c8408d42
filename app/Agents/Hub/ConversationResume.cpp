/*
 * Turns a conversation summary into a shell script on disk and a link to it. action() first rules
 * out conversations that cannot be resumed, then builds the text from the login shell and the
 * adapter's words and writes it into the private folder. open() later takes that link and starts a
 * terminal on the file.
 */
#include "Agents/Hub/ConversationResume.h"

#include "Agents/Hub/PrivateFiles.h"

#include "Agents/AgentAdapter.h"
#include "Support/ShellQuoting.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>

#include <pwd.h>
#include <unistd.h>

namespace {

QString loginShell()
{
    // An entry with no shell, or one this user cannot execute, falls through to /bin/sh.
    if (const passwd *entry = ::getpwuid(::getuid()))
        if (entry->pw_shell && *entry->pw_shell && ::access(entry->pw_shell, X_OK) == 0)
            return QString::fromLocal8Bit(entry->pw_shell);
    return QStringLiteral("/bin/sh");
}

} // namespace

QString ConversationResume::script(const QString &shell, const QStringList &words,
                                   const std::optional<QString> &folder)
{
    QStringList quotedWords;
    for (const QString &word : words)
        quotedWords.append(ShellQuoting::quoted(word));
    // The `&&` matters: when the folder is gone the cd fails and the agent is not started
    // somewhere else.
    const QString prefix = folder ? QStringLiteral("cd ") + ShellQuoting::quoted(*folder) + QStringLiteral(" && ") : QString();
    return QStringLiteral("#!") + shell + QStringLiteral(" -li\n") + prefix + QStringLiteral("exec ")
        + quotedWords.join(u' ') + u'\n';
}

std::optional<QString> ConversationResume::folder()
{
    return PrivateFiles::make(QStringLiteral("resume"));
}

QString ConversationResume::fileName(AgentKind kind, const QString &conversationID)
{
    QString kept;
    // Slashes and dots are dropped, so an id cannot lead out of the folder: `a/../b` becomes `ab`.
    for (const QChar c : conversationID)
        if (c.isLetterOrNumber() || c == u'-')
            kept += c;
    return AgentKinds::rawValue(kind) + u'-' + kept + QStringLiteral(".sh");
}

std::optional<ResumeAction> ConversationResume::action(const AgentConversationSummary &summary, const QDateTime &now)
{
    const AgentAdapter &adapter = AgentAdapters::adapter(summary.kind);
    // An `updatedAt` later than `now` gives a negative distance, so it counts as too recent as
    // well.
    if (!adapter.reportsRunningConversations() || summary.processID || summary.updatedAt.msecsTo(now) < 60000
        || !summary.conversationID)
        return std::nullopt;
    const auto place = folder();
    if (!place)
        return std::nullopt;
    const QString text = script(loginShell(), QStringList{adapter.command()} + adapter.reopenArguments(*summary.conversationID),
                                summary.workingDirectory);
    const QString name = fileName(summary.kind, *summary.conversationID);
    if (!PrivateFiles::write(*place, name, text.toUtf8(), 0700))
        return std::nullopt;
    return ResumeAction{QStringLiteral("Resume in Terminal"), QUrl::fromLocalFile(*place + u'/' + name), false};
}

bool ConversationResume::open(const QUrl &script)
{
    return QProcess::startDetached(QStringLiteral("x-terminal-emulator"), {QStringLiteral("-e"), script.toLocalFile()});
}
