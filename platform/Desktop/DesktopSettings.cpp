/*
 * Answers questions about the desktop's look by asking the settings portal over D-Bus first and
 * running the gsettings program when the portal gives no value. Both helpers turn a failure into
 * an empty optional, which is what lets callers chain them and end with a default. Nothing is
 * cached, so each question blocks the caller for as long as the bus call and the child process
 * take.
 */
#include "platform/Desktop/DesktopSettings.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusReply>
#include <QtDBus/QDBusVariant>

namespace {
// One value of the settings portal, unwrapped from its variants.
std::optional<QVariant> portalValue(QDBusConnection bus, const QString &group, const QString &key)
{
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << group << key;
    // Blocks for at most 500 ms. An error reply or a timeout is not a ReplyMessage and so counts
    // as no answer.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant value = reply.arguments().first();
    // The portal's Read wraps its value in a variant inside another variant, so unwrapping goes on
    // until a plain value is left.
    while (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<QString> gsetting(const QString &schema, const QString &key)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (program.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, {QStringLiteral("get"), schema, key});
    // False also when the program failed to start or runs longer than a second; a process still
    // running is killed when the QProcess goes out of scope.
    if (!process.waitForFinished(1000) || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}
} // namespace

namespace Appearance {

std::optional<bool> prefersDark()
{
    return prefersDark(QDBusConnection::sessionBus());
}

std::optional<bool> prefersDark(const QDBusConnection &bus)
{
    // A portal value settles the matter: 0, or anything that does not convert to a number, answers
    // none without trying gsettings.
    if (const auto value = portalValue(bus, QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme")))
        switch (value->toUInt()) {
        case 1: return true;
        case 2: return false;
        default: return std::nullopt;
        }
    if (const auto scheme = gsetting(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"))) {
        // gsettings prints strings in quotes, such as 'prefer-dark', so the word is searched for
        // instead of compared. 'default' matches neither and falls through to none.
        if (scheme->contains(QStringLiteral("dark")))
            return true;
        if (scheme->contains(QStringLiteral("light")))
            return false;
    }
    return std::nullopt;
}

bool isDark()
{
    return prefersDark().value_or(true);
}

} // namespace Appearance

namespace ReduceMotion {

bool isOn()
{
    // The key says whether animations are on, so the answer is its negation. The fallback below
    // compares with the printed word "false" for the same reason.
    if (const auto value = portalValue(QDBusConnection::sessionBus(), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations")))
        return !value->toBool();
    if (const auto animations = gsetting(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations")))
        return *animations == QStringLiteral("false");
    return false;
}

} // namespace ReduceMotion

namespace ReduceTransparency {

bool isOn()
{
    if (const auto value = portalValue(QDBusConnection::sessionBus(), QStringLiteral("org.freedesktop.appearance"), QStringLiteral("contrast")))
        return value->toUInt() == 1;
    if (const auto contrast = gsetting(QStringLiteral("org.gnome.desktop.a11y.interface"), QStringLiteral("high-contrast")))
        return *contrast == QStringLiteral("true");
    return false;
}

} // namespace ReduceTransparency
