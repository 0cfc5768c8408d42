/*
 * Obtains the environment a login shell would set up and answers questions from it. read() runs
 * the shell through Subprocess::capture with the script and base(app), and uses parse() twice: as
 * the stop test on the growing output and on the final capture. parse() cuts out the text between
 * the markers and splits it into a map, while fallback() builds such a map without running
 * anything. executable() and forTerminal() then work on that map alone, whichever way it was made.
 */
#include "Transports/LoginEnvironment.h"

#include "Support/Text.h"
#include "Transports/Subprocess.h"

#include <QtCore/QStringDecoder>

#include <algorithm>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

const QByteArray LoginEnvironment::start = QByteArrayLiteral("\x01QUENLARK_ENV\x01");
const QByteArray LoginEnvironment::end = QByteArrayLiteral("\x01QUENLARK_END\x01");
// The script spells the marker byte as the four characters \001, so a shell that echoes the
// command line does not produce a false marker. With -0, env ends each entry with NUL, which keeps
// values holding line breaks in one piece.
const QString LoginEnvironment::script =
    QStringLiteral("printf '\\001QUENLARK_ENV\\001'; /usr/bin/env -0; printf '\\001QUENLARK_END\\001'");

const QStringList LoginEnvironment::carried{
    QStringLiteral("HOME"),   QStringLiteral("USER"), QStringLiteral("LOGNAME"),       QStringLiteral("SHELL"),
    QStringLiteral("TMPDIR"), QStringLiteral("LANG"), QStringLiteral("SSH_AUTH_SOCK"), QStringLiteral("XDG_RUNTIME_DIR"),
    QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
};

const QString LoginEnvironment::basePath = QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin");

namespace {

bool isExecutableFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    // stat() follows links, so a link to a program counts. Directories are ruled out separately
    // because X_OK on a folder only means it may be entered.
    const QByteArray bytes = path.toLocal8Bit();
    struct stat info {};
    return ::stat(bytes.constData(), &info) == 0 && !S_ISDIR(info.st_mode) && ::access(bytes.constData(), X_OK) == 0;
}

QString joined(const QString &folder, const QString &relative)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + relative;
    return folder + QLatin1Char('/') + relative;
}

std::optional<QString> decodedStrictly(QByteArrayView bytes)
{
    // ConvertInitialBom keeps a leading byte order mark as a character instead of dropping it
    // silently.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString LoginEnvironment::defaultShell(const QMap<QString, QString> &app)
{
    const QString fromEnvironment = app.value(QStringLiteral("SHELL"));
    if (isExecutableFile(fromEnvironment))
        return fromEnvironment;
    // Backs the strings that entry points to, so it must outlive the conversion of pw_shell below.
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd *found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_shell) {
        const QString shell = QString::fromLocal8Bit(found->pw_shell);
        if (isExecutableFile(shell))
            return shell;
    }
    return QStringLiteral("/bin/bash");
}

std::optional<LoginEnvironment> LoginEnvironment::read(const QString &shell, const QMap<QString, QString> &app,
                                                       const QString &home, double timeout)
{
    // Ends the capture as soon as the end marker has arrived after at least
    // one variable, even if the shell lingers afterwards.
    const Subprocess::StopTest complete = [](const QByteArray &output) { return parse(output).has_value(); };
    // The false leaves standard error mixed into the output, so text there is also subject to
    // parse()'s UTF-8 check.
    const auto captured = Subprocess::capture(
        shell, {QStringLiteral("-l"), QStringLiteral("-i"), QStringLiteral("-c"), script}, base(app), home, timeout,
        false, complete);
    if (!captured)
        return std::nullopt;
    // The exit status does not matter: a shell that printed the markers and
    // then failed or was stopped still told its environment.
    return parse(captured->output);
}

std::optional<LoginEnvironment> LoginEnvironment::parse(const QByteArray &output)
{
    // One bad byte anywhere makes the whole capture unusable.
    if (!decodedStrictly(output))
        return std::nullopt;
    const qsizetype startAt = output.indexOf(start);
    if (startAt < 0)
        return std::nullopt;
    const qsizetype from = startAt + start.size();
    // Searching from behind the start marker ignores an end marker printed earlier.
    const qsizetype endAt = output.indexOf(end, from);
    if (endAt < 0)
        return std::nullopt;

    QMap<QString, QString> variables;
    const QByteArrayView between(output.constData() + from, endAt - from);
    qsizetype pieceStart = 0;
    // The bound is inclusive so that an unterminated last piece is handled too. For "A=1\0B=x=y\0"
    // (10 bytes) the pieces start at 0, 4 and 10; the last is empty and skipped. B gets "x=y",
    // since only the first "=" divides.
    while (pieceStart <= between.size()) {
        qsizetype pieceEnd = between.indexOf('\0', pieceStart);
        if (pieceEnd < 0)
            pieceEnd = between.size();
        const QByteArrayView piece = between.sliced(pieceStart, pieceEnd - pieceStart);
        pieceStart = pieceEnd + 1;
        const qsizetype equals = piece.indexOf('=');
        if (equals <= 0) // no "=", or an empty name
            continue;
        const auto name = decodedStrictly(piece.first(equals));
        const auto value = decodedStrictly(piece.sliced(equals + 1));
        if (name && value)
            variables.insert(*name, *value);
    }
    if (variables.isEmpty())
        return std::nullopt;
    return LoginEnvironment(std::move(variables));
}

QMap<QString, QString> LoginEnvironment::base(const QMap<QString, QString> &app)
{
    QMap<QString, QString> result;
    for (const QString &name : carried) {
        const auto found = app.constFind(name);
        if (found != app.cend())
            result.insert(name, *found);
    }
    // PATH is not among the carried names, so the application's own PATH never reaches the shell.
    result.insert(QStringLiteral("PATH"), basePath);
    return result;
}

LoginEnvironment LoginEnvironment::fallback(const QMap<QString, QString> &app, const QString &home)
{
    QMap<QString, QString> variables = base(app);
    // Order is precedence: executable() takes the first match, so the home folders win over the
    // system ones. Folders are listed whether or not they exist.
    const QStringList folders{
        joined(home, QStringLiteral(".local/bin")),
        joined(home, QStringLiteral(".bun/bin")),
        joined(home, QStringLiteral(".npm-global/bin")),
        // Homebrew's prefix on Linux.
        QStringLiteral("/home/linuxbrew/.linuxbrew/bin"),
        QStringLiteral("/usr/local/bin"),
        variables.value(QStringLiteral("PATH")),
    };
    variables.insert(QStringLiteral("PATH"), folders.join(QLatin1Char(':')));
    return LoginEnvironment(std::move(variables));
}

std::optional<QString> LoginEnvironment::executable(const QString &name) const
{
    // Empty PATH parts, which a shell would read as the current folder, are skipped.
    const QStringList folders = variables.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &folder : folders) {
        const QString candidate = joined(folder, name);
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

QStringList LoginEnvironment::forTerminal(const QMap<QString, QString> &adding) const
{
    QMap<QString, QString> merged = variables;
    for (const char *left : {"PWD", "OLDPWD", "SHLVL", "_"})
        merged.remove(QLatin1String(left));
    // Added after the removal, so a caller can still set PWD or SHLVL itself.
    for (auto it = adding.cbegin(); it != adding.cend(); ++it)
        merged.insert(it.key(), it.value());
    QStringList names = merged.keys();
    // The map hands out its keys in QString's own order, so they are sorted again with the
    // comparison wanted here.
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return Text::compareScalars(a, b) < 0; });
    QStringList entries;
    entries.reserve(names.size());
    for (const QString &name : names)
        entries.append(name + QLatin1Char('=') + merged.value(name));
    return entries;
}
