#pragma once
// Shell-command monitors run one program the user names, without a shell:
// the command text is split into words by a few shell-like quoting rules and
// the program is started directly, with a complete environment, a time-out
// and a cap on its output. Also the runner the local dev source starts its
// fixed system programs through.

#include "Connectors/Connectors.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

struct LoginEnvironment;

// The one error of the shell command connector.
class ShellError : public ProviderError {
public:
    enum class Case { invalid, unknownKind, noConnector, notFound, notStarted, timedOut, failed, unreadable,
                      tooMuchOutput };

    static ShellError invalid(QString message);
    static ShellError unknownKind(QString kind);
    static ShellError noConnector(std::optional<QString> name, QStringList available);
    static ShellError notFound(QString pathOrName);
    static ShellError notStarted(QString path);
    static ShellError timedOut(qint64 seconds);
    static ShellError failed(qint32 status, QString errors);
    static ShellError unreadable(QString message);
    static ShellError tooMuchOutput(qint64 megabytes);

    Case errorCase() const { return m_case; }
    // The message, kind, path or name the case carries.
    const QString &text() const { return m_text; }
    const std::optional<QString> &name() const { return m_name; }
    const QStringList &available() const { return m_available; }
    // The seconds, megabytes or exit status the case carries.
    qint64 number() const { return m_number; }

    QString message() const override;
    CheckErrorCategory checkCategory() const override;
    // A command that ran and failed says so; the file that names it is fine.
    bool concernsQueryText() const override
    {
        return m_case != Case::failed && m_case != Case::tooMuchOutput && m_case != Case::unreadable
            && checkCategory() == CheckErrorCategory::query;
    }

    bool operator==(const ShellError &other) const
    {
        return m_case == other.m_case && m_text == other.m_text && m_name == other.m_name
            && m_available == other.m_available && m_number == other.m_number;
    }

private:
    explicit ShellError(Case errorCase) : m_case(errorCase) {}

    Case m_case;
    QString m_text;
    std::optional<QString> m_name;
    QStringList m_available;
    qint64 m_number = 0;
};

// What one run produced.
struct ShellOutput {
    QByteArray output;
    QByteArray errors;
    qint32 status = 0;

    // The output as UTF-8, ill-formed sequences replaced; not trimmed.
    QString text() const;
    // The errors decoded the same way, trimmed of white space and line breaks.
    QString errorText() const;

    bool operator==(const ShellOutput &) const = default;
};

// A parsed command line.
struct ShellCommand {
    QString program;
    QStringList arguments;

    // The characters that would make a shell do something other than run
    // one program; "$(" is refused beside them.
    static const QString operators;

    // Splits a command text into words. `home` replaces an unquoted leading
    // "~". Throws ShellError::invalid with the first problem met.
    static ShellCommand parse(const QString &text, const QString &home);

    // The full path of the file to start: a path with "/" resolved against
    // `folder` when relative, a bare name looked up on the environment's PATH.
    // Throws ShellError::notFound or notStarted.
    QString executable(const QString &folder, const LoginEnvironment &environment) const;

    // "check.sh --all": the program's file name and the arguments, unquoted.
    QString summary() const;

    bool operator==(const ShellCommand &) const = default;
};

// Starts child programs. Blocks: call it off the main thread.
class ShellRunning {
public:
    virtual ~ShellRunning();
    // Answers every exit status; throws ShellError::notStarted, timedOut or
    // tooMuchOutput.
    virtual ShellOutput run(const QString &program, const QStringList &arguments,
                            const QMap<QString, QString> &environment, const QString &directory,
                            double timeout) const = 0;
};

// The runner used everywhere: one child process per run.
class ProcessShell final : public ShellRunning {
public:
    // The most standard output one run may produce.
    static constexpr qsizetype limit = 4 * 1024 * 1024;

    ShellOutput run(const QString &program, const QStringList &arguments, const QMap<QString, QString> &environment,
                    const QString &directory, double timeout) const override;
};
