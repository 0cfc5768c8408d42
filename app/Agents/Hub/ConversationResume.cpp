#include "Agents/Hub/ConversationResume.h"

#include "Agents/AgentAdapter.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString quoted(const QString &word)
{
    QString inner = word;
    inner.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + inner + u'\'';
}

// A folder that is ours alone: created 0700 when missing, and refused when
// it is a link, not a folder, someone else's or open to others.
bool ownFolder(const QByteArray &path)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
}

QString loginShell()
{
    if (const passwd *entry = ::getpwuid(::getuid()))
        if (entry->pw_shell && *entry->pw_shell && ::access(entry->pw_shell, X_OK) == 0)
            return QString::fromLocal8Bit(entry->pw_shell);
    return QStringLiteral("/bin/sh");
}

// Writes the file inside the checked folder without following a link left
// at its name: a new file is made beside it and renamed over it.
bool writePrivately(const QString &folder, const QString &name, const QByteArray &text)
{
    const QByteArray target = QFile::encodeName(folder + u'/' + name);
    {
        const int existing = ::open(target.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (existing >= 0) {
            QFile file;
            struct stat info {};
            const bool same = ::fstat(existing, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid()
                && (info.st_mode & 07777) == 0700 && file.open(existing, QIODevice::ReadOnly, QFile::AutoCloseHandle)
                && file.readAll() == text;
            if (!file.isOpen())
                ::close(existing);
            if (same)
                return true;
        }
    }
    const QByteArray temporary = target + ".new";
    ::unlink(temporary.constData());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0)
        return false;
    qsizetype written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + written, size_t(text.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            ::unlink(temporary.constData());
            return false;
        }
        written += n;
    }
    const bool ok = ::fchmod(fd, 0700) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

} // namespace

QString ConversationResume::script(const QString &shell, const QStringList &words,
                                   const std::optional<QString> &folder)
{
    QStringList quotedWords;
    for (const QString &word : words)
        quotedWords.append(quoted(word));
    const QString prefix = folder ? QStringLiteral("cd ") + quoted(*folder) + QStringLiteral(" && ") : QString();
    return QStringLiteral("#!") + shell + QStringLiteral(" -li\n") + prefix + QStringLiteral("exec ")
        + quotedWords.join(u' ') + u'\n';
}

std::optional<QString> ConversationResume::folder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        struct stat info {};
        if (::lstat(runtime.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
            && (info.st_mode & 0077) == 0) {
            const QByteArray path = runtime + "/quenlark-resume";
            if (ownFolder(path))
                return QFile::decodeName(path);
        }
    }
    const QByteArray path = "/tmp/quenlark-resume-" + QByteArray::number(::getuid());
    if (ownFolder(path))
        return QFile::decodeName(path);
    return std::nullopt;
}

QString ConversationResume::fileName(AgentKind kind, const QString &conversationID)
{
    QString kept;
    for (const QChar c : conversationID)
        if (c.isLetterOrNumber() || c == u'-')
            kept += c;
    return AgentKinds::rawValue(kind) + u'-' + kept + QStringLiteral(".sh");
}

std::optional<ResumeAction> ConversationResume::action(const AgentConversationSummary &summary, const QDateTime &now)
{
    const AgentAdapter &adapter = AgentAdapters::adapter(summary.kind);
    if (!adapter.reportsRunningConversations() || summary.processID || summary.updatedAt.msecsTo(now) < 60000
        || !summary.conversationID)
        return std::nullopt;
    const auto place = folder();
    if (!place)
        return std::nullopt;
    const QString text = script(loginShell(), QStringList{adapter.command()} + adapter.reopenArguments(*summary.conversationID),
                                summary.workingDirectory);
    const QString name = fileName(summary.kind, *summary.conversationID);
    if (!writePrivately(*place, name, text.toUtf8()))
        return std::nullopt;
    return ResumeAction{QStringLiteral("Resume in Terminal"), QUrl::fromLocalFile(*place + u'/' + name), false};
}

bool ConversationResume::open(const QUrl &script)
{
    return QProcess::startDetached(QStringLiteral("x-terminal-emulator"), {QStringLiteral("-e"), script.toLocalFile()});
}
