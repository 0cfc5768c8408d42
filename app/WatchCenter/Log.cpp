/*
 * Splits Qt's log messages by category name. install() puts handle() in front of the handler that
 * was there before; handle() gives foreign categories back to that one and sends its own to the
 * systemd journal, or to standard error in the form stderrLine() builds when the journal's socket
 * is absent.
 */
#include "WatchCenter/Log.h"

#include "Connectors/AppIdentity.h"

#include <QtCore/QFileInfo>

#include <systemd/sd-journal.h>
#include <syslog.h>

#include <cstdio>
#include <mutex>

namespace Log {

const QLoggingCategory &watch()
{
    static const QLoggingCategory category("watch");
    return category;
}

const QLoggingCategory &notch()
{
    static const QLoggingCategory category("notch");
    return category;
}

const QLoggingCategory &usage() { return notch(); }

const QLoggingCategory &sessions()
{
    static const QLoggingCategory category("sessions");
    return category;
}

QString subsystem() { return AppIdentity::releaseBundleID(); }

QString privateText(const QString &detail)
{
    Q_UNUSED(detail);
    return QStringLiteral("<private>");
}

namespace {

// Filled in by install(); while it is null, handle() drops foreign lines.
QtMessageHandler previousHandler = nullptr;

// A new category has to be named here too, or its lines go to the earlier handler.
bool isOurs(const char *category)
{
    if (!category)
        return false;
    const QByteArrayView name(category);
    return name == "watch" || name == "notch" || name == "sessions";
}

int priority(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return LOG_DEBUG;
    case QtInfoMsg: return LOG_INFO;
    case QtWarningMsg: return LOG_WARNING;
    case QtCriticalMsg: return LOG_ERR;
    case QtFatalMsg: return LOG_CRIT;
    }
    // The switch has no default, so a type it doesn't list becomes a notice.
    return LOG_NOTICE;
}

// Looked up once per process; a journal that starts or stops later doesn't change the route.
bool journalRuns()
{
    static const bool runs = QFileInfo::exists(QStringLiteral("/run/systemd/journal/socket"));
    return runs;
}

void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!isOurs(context.category)) {
        if (previousHandler)
            previousHandler(type, context, message);
        return;
    }
    const QByteArray text = message.toUtf8();
    if (journalRuns()) {
        const QByteArray identity = subsystem().toUtf8();
        // Format and argument pairs, ended by nullptr. Passing the text through %s keeps percent
        // signs in a message from being read as formats.
        sd_journal_send("MESSAGE=%s", text.constData(), "PRIORITY=%d", priority(type),
                        "SYSLOG_IDENTIFIER=%s", identity.constData(), "QUENLARK_SUBSYSTEM=%s",
                        identity.constData(), "QUENLARK_CATEGORY=%s", context.category, nullptr);
        return;
    }
    const QByteArray line = stderrLine(type, QString::fromUtf8(context.category), message).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace

QString stderrLine(QtMsgType type, const QString &category, const QString &message)
{
    // Four levels fold into two beside debug: a warning in "watch" reads "<subsystem>[watch]
    // default: <message>".
    QString level;
    switch (type) {
    case QtDebugMsg: level = QStringLiteral("debug"); break;
    case QtInfoMsg:
    case QtWarningMsg: level = QStringLiteral("default"); break;
    case QtCriticalMsg:
    case QtFatalMsg: level = QStringLiteral("error"); break;
    }
    return subsystem() + u'[' + category + QStringLiteral("] ") + level + QStringLiteral(": ") + message + u'\n';
}

void install()
{
    static std::once_flag once;
    // A second installation would return handle() itself as the previous handler, and a foreign
    // line would then call it without end.
    std::call_once(once, [] { previousHandler = qInstallMessageHandler(handle); });
}

} // namespace Log
