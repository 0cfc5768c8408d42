/*
 * Makes a program known to the desktop and the shell: a desktop entry under the data folder, a
 * default-handler line in mimeapps.list, and a symbolic link in the user's program folder.
 * install() builds the entry with entryText() and reads the program of an earlier entry back
 * through installedProgram(), so the escaping in the one and the unescaping in the other have to
 * stay in step. installCommand() works apart from them and applies the Keep rule to the link's
 * target. Both compare with what is there before they write, so a repeated run with nothing new
 * changes nothing.
 */
#include "platform/Desktop/UrlHandler.h"

#include "platform/Desktop/Autostart.h"
#include "platform/Desktop/DesktopEntry.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace UrlHandler {

namespace {
const QString scheme = QStringLiteral("x-scheme-handler/quenlark");
const QString entryName = QStringLiteral("quenlark.desktop");

// Adds "scheme=quenlark.desktop" to [Default Applications], keeping every
// other line as it was.
std::optional<QString> withDefault(const QString &text)
{
    // A text that ends in a newline splits into its lines plus one empty string. That string is
    // dropped, because the final join adds a newline again: "a\n" becomes one line "a" and would
    // come back as "a\n".
    QStringList lines = text.isEmpty() ? QStringList() : text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // The index of the group's header, or -1 until it is seen. The scan ends at the next header,
    // so a line for the scheme in a later group does not count as a default.
    qsizetype group = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed() == QStringLiteral("[Default Applications]"))
            group = i;
        else if (group >= 0 && lines[i].startsWith(u'['))
            break;
        else if (group >= 0 && lines[i].startsWith(scheme + u'='))
            return std::nullopt; // the user's choice stands
    }
    if (group < 0) {
        lines << QStringLiteral("[Default Applications]");
        group = lines.size() - 1;
    }
    // Goes directly under the header, which is there by now in either case. Empty text thus gives
    // two lines: the header, then x-scheme-handler/quenlark=quenlark.desktop.
    lines.insert(group + 1, scheme + u'=' + entryName);
    return lines.join(u'\n') + u'\n';
}
} // namespace

std::optional<QString> installCommand(const QString &home, const QString &program, Keep keep)
{
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        return QStringLiteral("There is no home folder to put the quenlark command in.");
    const QString folder = home + QStringLiteral("/.local/bin");
    const QString path = folder + QStringLiteral("/quenlark");
    const QByteArray pathBytes = QFile::encodeName(path);
    struct stat info {};
    // lstat() looks at the link itself, so a link whose program is gone is still found and
    // replaced below. stat() would follow it and report ENOENT.
    if (::lstat(pathBytes.constData(), &info) == 0) {
        if (!S_ISLNK(info.st_mode))
            return QStringLiteral("%1 is not a link Quenlark made, so it stays as it is.").arg(path);
        const QString current = QFileInfo(path).symLinkTarget();
        if (current == program)
            return std::nullopt;
        // QFileInfo follows the link here, so both tests are about the program at its end. A link
        // to a removed program fails them and is made anew, even with Keep::installed.
        const QFileInfo target(path);
        if (keep == Keep::installed && target.isFile() && target.isExecutable())
            return std::nullopt;
    } else if (errno != ENOENT) {
        return QStringLiteral("%1 could not be read: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!QDir().mkpath(folder))
        return QStringLiteral("%1 could not be made.").arg(folder);
    // A new link beside it, then renamed over: the command is never missing.
    const QString fresh = folder + QStringLiteral("/.quenlark.new");
    // symlink() fails when its name is taken, so a link left by an interrupted run is removed
    // first. Usually there is none, which is why the result is not looked at.
    const QByteArray freshBytes = QFile::encodeName(fresh);
    ::unlink(freshBytes.constData());
    if (::symlink(QFile::encodeName(program).constData(), freshBytes.constData()) != 0
        || ::rename(freshBytes.constData(), pathBytes.constData()) != 0) {
        // Read before the clean-up, since unlink() may set errno itself.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(freshBytes.constData());
        return QStringLiteral("%1 could not be linked: %2").arg(path, reason);
    }
    return std::nullopt;
}

QString defaultDataHome()
{
    const QString set = qEnvironmentVariable("XDG_DATA_HOME");
    if (!set.isEmpty() && QDir::isAbsolutePath(set))
        return set;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QString entryText(const QString &program)
{
    // Shown in the application menu, so the app starts without a terminal;
    // the program it starts is kept in a key of our own as well, as written.
    QString kept = program;
    // Backslashes are doubled first; the other way round, the one that marks a newline would be
    // doubled too.
    kept.replace(u'\\', QStringLiteral("\\\\")).replace(u'\n', QStringLiteral("\\n"));
    // The three values go in with one arg() call, so a "%1" or "%2" inside the program's path is
    // not taken for a place marker. "%u" is left alone, as Qt's markers are digits.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Quenlark\n"
                          "GenericName=Monitor\n"
                          "Comment=Watch your monitors and see their alerts\n"
                          "Icon=quenlark\n"
                          "Exec=%1 %u\n"
                          "Terminal=false\n"
                          "Categories=Development;\n"
                          "Keywords=alerts;monitor;watch;database;\n"
                          "StartupNotify=false\n"
                          "MimeType=%2;\n"
                          "X-Quenlark-Program=%3\n")
        .arg(Autostart::quotedExec(program), scheme, kept);
}

std::optional<QString> installedProgram(const QString &dataHome)
{
    const auto text = DesktopEntry::read(dataHome + QStringLiteral("/applications/") + entryName);
    const auto group = text ? DesktopEntry::mainGroup(*text) : std::nullopt;
    if (!group || !group->contains(QStringLiteral("X-Quenlark-Program")))
        return std::nullopt;
    // Goes from left to right and takes a backslash together with the character after it. Two
    // backslashes and an n therefore give one backslash and an n, where a plain search for \n
    // would find a newline. A single backslash at the very end is kept.
    QString program;
    const QString raw = group->value(QStringLiteral("X-Quenlark-Program"));
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == u'\\' && i + 1 < raw.size()) {
            program += raw[i + 1] == u'n' ? QChar(u'\n') : raw[i + 1];
            ++i;
        } else {
            program += raw[i];
        }
    }
    return program;
}

std::optional<QString> install(const QString &dataHome, const QString &configHome, const QString &program,
                               Keep keep)
{
    try {
        const QString path = dataHome + QStringLiteral("/applications/") + entryName;
        // The entry keeps pointing at the program that installed it while
        // that program is there: a build run from elsewhere (a test, another
        // checkout) does not take the application menu and the links over.
        QString target = program;
        if (keep == Keep::installed)
            if (const auto installed = installedProgram(dataHome)) {
                const QFileInfo info(*installed);
                if (info.isFile() && info.isExecutable())
                    target = *installed;
            }
        const QString text = entryText(target);
        // A missing entry reads as none, which is unequal to any text, so it is written as well.
        if (DesktopEntry::read(path) != text)
            DesktopEntry::write(path, text);
        // The entry is already written here. If this part throws, the entry stays and the problem
        // is still answered.
        const QString mimeapps = configHome + QStringLiteral("/mimeapps.list");
        const auto updated = withDefault(DesktopEntry::read(mimeapps).value_or(QString()));
        if (updated)
            DesktopEntry::write(mimeapps, *updated);
    } catch (const std::runtime_error &error) {
        return QString::fromStdString(error.what());
    }
    return std::nullopt;
}

} // namespace UrlHandler
