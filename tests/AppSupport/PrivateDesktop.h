#pragma once
// A desktop of a window test's own, for what must not touch the shared test
// display: its own X server, window manager and, when asked, compositor.

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QSize>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace AppTestSupport {

// Starts the window manager (openbox) on an X server that has just come up
// and waits, up to `ms`, until it names itself on the root window. A loaded
// machine can keep the server from answering for a while, and an openbox that
// lost that race has quit: it is started again, up to three times in all.
// Empty once it has claimed the display; otherwise what went wrong, with what
// openbox last said.
inline QString claimDisplay(QProcess &windowManager, const QString &display, int ms = 60000)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    const auto answers = [&](const QString &program, const QStringList &arguments, const QString &wanted) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(1000);
            return false;
        }
        return process.exitCode() == 0 && QString::fromLocal8Bit(process.readAllStandardOutput()).contains(wanted);
    };
    const QDeadlineTimer deadline(ms);
    while (!answers(QStringLiteral("xdpyinfo"), {}, QStringLiteral("screen #0"))) {
        if (deadline.hasExpired())
            return QStringLiteral("the X server on %1 never answered").arg(display);
        QThread::msleep(100);
    }
    windowManager.setProcessEnvironment(env);
    QString said;
    for (int start = 0; start < 3; ++start) {
        windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!windowManager.waitForStarted(10000))
            return QStringLiteral("openbox did not start: ") + windowManager.errorString();
        while (windowManager.state() == QProcess::Running) {
            if (answers(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")},
                        QStringLiteral("window id")))
                return {};
            if (deadline.hasExpired()) {
                said = QString::fromLocal8Bit(windowManager.readAllStandardError());
                return QStringLiteral("openbox did not claim %1 in time; it said: %2").arg(display, said);
            }
            windowManager.waitForFinished(100);
        }
        said = QString::fromLocal8Bit(windowManager.readAllStandardError());
    }
    return QStringLiteral("openbox quit three times on %1; it said: %2").arg(display, said);
}

// A desktop of the test's own, for what must not touch the shared test
// display (stopping its compositor, changing its screens): an X server (Xvfb,
// or Xephyr shown on the test display, whose screen RandR can resize) with
// openbox and, when asked, xcompmgr. Everything it starts it stops itself.
class PrivateDesktop {
public:
    enum class Server { xvfb, xephyr };
    PrivateDesktop(Server server, QSize size, bool compositor)
    {
        const QString number = m_dir.filePath(QStringLiteral("display"));
        QStringList arguments{QStringLiteral("-displayfd"), QStringLiteral("3"), QStringLiteral("-screen")};
        if (server == Server::xvfb)
            arguments << QStringLiteral("0") << QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height());
        else
            arguments << QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        arguments << QStringLiteral("-nolisten") << QStringLiteral("tcp");
        start(server == Server::xvfb ? QStringLiteral("Xvfb") : QStringLiteral("Xephyr"), arguments, number);
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            QFile file(number);
            if (file.open(QIODevice::ReadOnly)) {
                const QString n = QString::fromLatin1(file.readAll()).trimmed();
                if (!n.isEmpty() && QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"),
                        QStringLiteral("DISPLAY=:%1 xdpyinfo >/dev/null 2>&1").arg(n)}) == 0) {
                    m_display = QLatin1Char(':') + n;
                    break;
                }
            }
            QThread::msleep(50);
        }
        if (m_display.isEmpty())
            return;
        // A desktop whose window manager never came up still serves the
        // tests that need only its screen: the problem is said, not failed.
        m_processes.push_back(std::make_unique<QProcess>());
        if (const QString problem = claimDisplay(*m_processes.back(), m_display); !problem.isEmpty())
            qWarning("%s", qPrintable(problem));
        if (compositor)
            m_compositor = start(QStringLiteral("xcompmgr"), {});
    }
    ~PrivateDesktop()
    {
        for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it) {
            (*it)->terminate();
            (*it)->waitForFinished(3000);
        }
    }
    bool ok() const { return !m_display.isEmpty(); }
    QString display() const { return m_display; }
    // A tool run against this desktop; its standard output.
    QString tool(const QString &program, const QStringList &arguments) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        process.waitForFinished(10000);
        return QString::fromLocal8Bit(process.readAllStandardOutput());
    }
    // Runs one test of this executable on the desktop: it finds the desktop
    // in QUENLARK_TEST_DISPLAY and the compositor's process id in
    // QUENLARK_TEST_COMPOSITOR. Its output, and whether it passed.
    std::pair<bool, QString> runTest(const QString &name) const
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUENLARK_TEST_DISPLAY"), m_display);
        env.insert(QStringLiteral("QUENLARK_TEST_WINDOWS"), QStringLiteral("1"));
        env.insert(QStringLiteral("QUENLARK_PRIVATE_DESKTOP"), QStringLiteral("1"));
        if (m_compositor)
            env.insert(QStringLiteral("QUENLARK_TEST_COMPOSITOR"), QString::number(m_compositor->processId()));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + name});
        child.waitForFinished(120000);
        const QString out = QString::fromLocal8Bit(child.readAll());
        return {child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
                    && out.contains(QStringLiteral("[  PASSED  ] 1 test")),
                out};
    }

private:
    QProcess *start(const QString &program, const QStringList &arguments, const QString &displayFile = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!m_display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), m_display);
        process->setProcessEnvironment(env);
        if (!displayFile.isEmpty()) {
            // Xvfb and Xephyr write their display number to descriptor 3.
            const QString file = displayFile;
            process->setChildProcessModifier([file] {
                const QByteArray path = file.toLocal8Bit();
                const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (fd >= 0 && fd != 3) {
                    ::dup2(fd, 3);
                    ::close(fd);
                }
            });
        }
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        process->start(program, arguments);
        process->waitForStarted(5000);
        m_processes.push_back(std::move(process));
        return m_processes.back().get();
    }

    QTemporaryDir m_dir;
    QString m_display;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QProcess *m_compositor = nullptr;
};

// The test runs in a child on a PrivateDesktop (and is skipped elsewhere).
inline bool onPrivateDesktop() { return qEnvironmentVariableIsSet("QUENLARK_PRIVATE_DESKTOP"); }

} // namespace AppTestSupport
