/*
 * Turns opening at login on and off by writing or removing one desktop entry under the
 * configuration folder. No state is cached: enable() and disable() ask state() for the file's
 * condition first and throw Refused when it lacks the marker key or cannot be read as an entry.
 * The marker entryText() writes is the one state() looks for, so the two must stay in step.
 */
#include "platform/Desktop/Autostart.h"

#include "platform/Desktop/DesktopEntry.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace {
// Marks the entries this application wrote, so one the user made is left alone.
const QString ourKey = QStringLiteral("X-Quenlark-Autostart");
}

Autostart::Autostart(QString configHome, QString program)
    : m_configHome(std::move(configHome)), m_program(std::move(program))
{
}

QString Autostart::defaultConfigHome()
{
    const QString set = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!set.isEmpty() && QDir::isAbsolutePath(set))
        return set;
    return QDir::homePath() + QStringLiteral("/.config");
}

QString Autostart::path() const
{
    return m_configHome + QStringLiteral("/autostart/quenlark.desktop");
}

QString Autostart::quotedExec(const QString &program)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = false;
    for (QChar c : program)
        needsQuotes = needsQuotes || reserved.contains(c);
    // For example, /opt/my app/50% becomes "/opt/my app/50%%": the blank brings the quotes. A
    // percent sign alone is doubled without quoting.
    QString escaped;
    for (QChar c : program) {
        if (needsQuotes && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            escaped += u'\\';
        escaped += c;
    }
    // A literal percent sign is written twice in an Exec key.
    escaped.replace(u'%', QStringLiteral("%%"));
    return needsQuotes ? u'"' + escaped + u'"' : escaped;
}

QString Autostart::entryText(const QString &program)
{
    // One arg() call fills both places in a single pass. With chained calls, a program path
    // holding %2 would have that text replaced by the marker key.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Quenlark\n"
                          "Comment=Watch your monitors and see their alerts\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n"
                          "%2=true\n")
        .arg(quotedExec(program), ourKey);
}

Autostart::State Autostart::state() const
{
    if (!QFileInfo::exists(path()))
        return State::absent;
    const auto text = DesktopEntry::read(path());
    if (!text)
        return State::broken;
    const auto keys = DesktopEntry::mainGroup(*text);
    if (!keys)
        return State::broken;
    // Ownership is settled before the on/off keys, so an entry without the marker is foreign even
    // when it says Hidden=true.
    if (keys->value(ourKey) != QStringLiteral("true"))
        return State::foreign;
    if (keys->value(QStringLiteral("Hidden")) == QStringLiteral("true")
        || keys->value(QStringLiteral("X-GNOME-Autostart-enabled")) == QStringLiteral("false"))
        return State::disabled;
    return State::enabled;
}

void Autostart::refuseIfNotOurs(State state) const
{
    if (state == State::foreign)
        throw Refused(QStringLiteral("%1 was not written by Quenlark, so it was left as it is. Remove it to let "
                                     "Quenlark manage opening at login.")
                          .arg(path()));
    if (state == State::broken)
        throw Refused(QStringLiteral("%1 is not a readable desktop entry, so it was left as it is. Remove it to let "
                                     "Quenlark manage opening at login.")
                          .arg(path()));
}

void Autostart::enable()
{
    // A disabled entry passes this check and is rewritten whole, which drops any Hidden line and
    // turns the GNOME key back to true.
    refuseIfNotOurs(state());
    try {
        DesktopEntry::write(path(), entryText(m_program));
    } catch (const std::runtime_error &error) {
        throw Refused(QString::fromStdString(error.what()));
    }
}

void Autostart::disable()
{
    const State now = state();
    // Returning early makes a second call harmless, as there is no file left to remove.
    if (now == State::absent)
        return;
    refuseIfNotOurs(now);
    if (!QFile::remove(path()))
        throw Refused(QStringLiteral("%1 could not be removed.").arg(path()));
}
