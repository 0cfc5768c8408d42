#include "CommandLine/Terminal.h"

#include "CommandLine/CommandLineOutput.h"
#include "Support/JSONValue.h"

#include <QtCore/QStringList>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<bool> failedWrite{false};
std::atomic<int> failedWriteError{0};
std::atomic<bool> closedOut{false};
std::atomic<bool> closedErr{false};

void writeAll(int descriptor, const QByteArray &bytes)
{
    std::atomic<bool> &closed = descriptor == STDOUT_FILENO ? closedOut : closedErr;
    if (closed)
        return;
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // SIGPIPE is ignored, so a reader that left shows up here as EPIPE.
            if (errno != EPIPE && descriptor == STDOUT_FILENO) {
                failedWriteError = errno;
                failedWrite = true;
            }
            closed = true;
            return;
        }
        data += written;
        left -= written;
    }
}

QString cleaned(const QString &text)
{
    QStringList lines = text.split(u'\n');
    for (QString &line : lines)
        line = CLIOutput::terminalSafe(line);
    return lines.join(u'\n');
}

} // namespace

namespace Terminal {

void out(const QString &text)
{
    writeAll(STDOUT_FILENO, (cleaned(text) + u'\n').toUtf8());
}

void err(const QString &text)
{
    writeAll(STDERR_FILENO, (cleaned(text) + u'\n').toUtf8());
}

void outRaw(const QString &text)
{
    writeAll(STDOUT_FILENO, (text + u'\n').toUtf8());
}

void errRaw(const QString &text)
{
    writeAll(STDERR_FILENO, (text + u'\n').toUtf8());
}

void json(const JSONValue &value)
{
    // Written as UTF-8 straight from the value: the same bytes as the text
    // of CLIOutput::json, without a UTF-16 copy of a long answer.
    QByteArray bytes = CLIOutput::jsonData(value);
    bytes.append('\n');
    writeAll(STDOUT_FILENO, bytes);
}

CLICommand::Exit fail(const QString &message, bool json)
{
    if (json)
        Terminal::json(CLIOutput::failure(message));
    else
        err(QStringLiteral("\u2717 ") + message);
    return CLICommand::Exit::failed;
}

bool outputFailed()
{
    return failedWrite;
}

QString outputFailure()
{
    if (!failedWrite)
        return {};
    return QStringLiteral("Quenlark could not write its output: ")
           + QString::fromLocal8Bit(std::strerror(failedWriteError)) + u'.';
}

void reserveStandardDescriptors()
{
    // open gives the lowest free number, so each /dev/null lands on the
    // closed descriptor it is meant for.
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != descriptor)
            ::close(opened);
    }
}

} // namespace Terminal
