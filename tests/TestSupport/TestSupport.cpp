/*
 * Gives tests their access to the world outside the code under test: process memory, the event
 * loop, external tools, environment variables, fixtures and stored preferences. The helpers share
 * no state of their own, but ScopedEnv changes the environment of the whole process until it is
 * destroyed.
 */
#include "TestSupport/TestSupport.h"

#include "Connectors/AppIdentity.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QProcess>

#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <cstdlib>

namespace TestSupport {

// The kernel reports the value in kB, so a line ending in "5120 kB" gives 5120 * 1024 = 5242880
// bytes.
qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

bool spinUntil(const std::function<bool()> &done, int ms)
{
    const QDeadlineTimer deadline(ms);
    // The condition is tested before the deadline, so one that already holds succeeds even with ms
    // = 0.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString serverSetting(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

bool serversRequired()
{
    return qgetenv("QUENLARK_TEST_REQUIRE_SERVERS") == "1";
}

QString fixturePath(const QString &relative)
{
    return QStringLiteral(QUENLARK_TEST_FIXTURES "/") + relative;
}

QByteArray readFixture(const QString &relative)
{
    QFile file(fixturePath(relative));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing fixture " << relative.toStdString();
    return file.readAll();
}

// The old value is read in the initialisers, before qputenv replaces it. m_had separates a
// variable set to nothing from one not set, which is removed again at the end.
ScopedEnv::ScopedEnv(const char *name, const QByteArray &value)
    : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
{
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    if (m_had)
        qputenv(m_name.constData(), m_old);
    else
        qunsetenv(m_name.constData());
}

} // namespace TestSupport

void TestSupport::skipWelcome(const QString &configHome)
{
    QSettings preferences(configHome + u'/' + AppIdentity::current().bundleID + QStringLiteral(".conf"),
                          QSettings::IniFormat);
    preferences.setValue(QStringLiteral("onboarding.completed"), true);
    // Writes the file now, so that an application started next reads the value.
    preferences.sync();
}
