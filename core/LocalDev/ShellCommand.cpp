/*
 * Splits a typed command into a program and its arguments, finds the file to start, runs it as a
 * child process and reports what went wrong as a ShellError. parse looks at the text alone;
 * executable then asks the disk or the PATH, and ProcessShell::run expects the path it found, so a
 * caller goes through them in that order. Problems travel as exceptions: the ShellError factories
 * fill a shared set of fields whose meaning depends on the case, and message and checkCategory
 * read them back. A non-zero exit status is no exception here; it is returned in ShellOutput for
 * the caller to judge.
 */
#include "LocalDev/ShellCommand.h"

#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"
#include "Transports/LoginEnvironment.h"
#include "Support/Cancellation.h"
#include "Transports/Subprocess.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <unistd.h>

using namespace Qt::StringLiterals;

// ---- ShellError

ShellError ShellError::invalid(QString message)
{
    ShellError e(Case::invalid);
    e.m_text = std::move(message);
    return e;
}

// Stores the bare kind; message() builds the sentence around it, so callers must not pass a
// finished text as they do for invalid and unreadable.
ShellError ShellError::unknownKind(QString kind)
{
    ShellError e(Case::unknownKind);
    e.m_text = std::move(kind);
    return e;
}

ShellError ShellError::noConnector(std::optional<QString> name, QStringList available)
{
    ShellError e(Case::noConnector);
    e.m_name = std::move(name);
    e.m_available = std::move(available);
    return e;
}

ShellError ShellError::notFound(QString pathOrName)
{
    ShellError e(Case::notFound);
    e.m_text = std::move(pathOrName);
    return e;
}

ShellError ShellError::notStarted(QString path)
{
    ShellError e(Case::notStarted);
    e.m_text = std::move(path);
    return e;
}

ShellError ShellError::timedOut(qint64 seconds)
{
    ShellError e(Case::timedOut);
    e.m_number = seconds;
    return e;
}

// The exit status shares m_number with the seconds and megabytes of other cases. The whole error
// text is kept for text(), while message() shows its first line.
ShellError ShellError::failed(qint32 status, QString errors)
{
    ShellError e(Case::failed);
    e.m_number = status;
    e.m_text = std::move(errors);
    return e;
}

ShellError ShellError::unreadable(QString message)
{
    ShellError e(Case::unreadable);
    e.m_text = std::move(message);
    return e;
}

ShellError ShellError::tooMuchOutput(qint64 megabytes)
{
    ShellError e(Case::tooMuchOutput);
    e.m_number = megabytes;
    return e;
}

QString ShellError::message() const
{
    switch (m_case) {
    case Case::invalid:
    case Case::unreadable:
        return m_text;
    case Case::unknownKind:
        return m_text + u" is not a shell monitor type this version runs."_s;
    case Case::noConnector:
        // Without a name there is nothing to quote, so this text asks for a connector to be added
        // and leaves out the list of available ones.
        if (!m_name)
            return u"No Shell command connector yet. Add one in Settings › Connectors."_s;
        return u"No Shell command connector named \""_s + *m_name + u"\". Available: "_s
            + (m_available.isEmpty() ? u"none"_s : m_available.join(u", "_s)) + u'.';
    case Case::notFound:
        return m_text + u" was not found. Give its full path, like /usr/local/bin/check-backups."_s;
    case Case::notStarted:
        return m_text + u" could not be started: is it an executable file (chmod +x)?"_s;
    case Case::timedOut:
        return u"The command was still running after "_s + QString::number(m_number) + u" s and was stopped."_s;
    case Case::failed: {
        // The first line of what it wrote to its error output says why.
        const QString first = m_text.section(u'\n', 0, 0).trimmed();
        // Status 2 with the errors "disk full\nretry later" reads "The command exited with status
        // 2: disk full".
        return u"The command exited with status "_s + QString::number(m_number) + u": "_s + first;
    }
    case Case::tooMuchOutput:
        return u"The command wrote more than "_s + QString::number(m_number)
            + u" MB; a monitor reads less. Filter its output first."_s;
    }
    // Reached only by a value outside the enum. The switch has no default label, so a compiler can
    // warn when a new case is not handled.
    return {};
}

// Three cases map to query, and concernsQueryText() excludes those same three by name. A further
// case mapped to query would make that method answer true for it.
CheckErrorCategory ShellError::checkCategory() const
{
    switch (m_case) {
    case Case::invalid:
    case Case::unknownKind:
    case Case::noConnector:
        return CheckErrorCategory::configuration;
    case Case::notFound:
        return CheckErrorCategory::notFound;
    case Case::notStarted:
        return CheckErrorCategory::permission;
    case Case::timedOut:
        return CheckErrorCategory::timeout;
    case Case::failed:
    case Case::unreadable:
    case Case::tooMuchOutput:
        return CheckErrorCategory::query;
    }
    return CheckErrorCategory::other;
}

// ---- ShellOutput

QString ShellOutput::text() const
{
    return QString::fromUtf8(output);
}

QString ShellOutput::errorText() const
{
    return Text::trimmedWhitespaceAndNewlines(QString::fromUtf8(errors));
}

// ---- ShellCommand

const QString ShellCommand::operators = u"|&;<>`"_s;

namespace {

// Narrower than Unicode white space: a no-break space does not end a word and stays part of the
// argument.
bool isBlank(char32_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// One character of the command: a code point, or CR LF read as one.
struct Reader {
    // A view, not a copy: the string it looks at must outlive the reader.
    QStringView text;
    // Counts UTF-16 units, not characters, so parse can use it directly as an index into the text
    // and set it after a search.
    qsizetype at = 0;

    bool atEnd() const { return at >= text.size(); }
    // The next character, as text (CR LF, a surrogate pair or one unit).
    QStringView peek() const
    {
        if (atEnd())
            return {};
        // Read as one so that a backslash before CR LF swallows both. Split in two, the LF left
        // over would count as a blank and end the word being continued.
        if (text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n')
            return text.mid(at, 2);
        // Keeps both halves of a character together, so an escape takes the whole of it. A lone
        // surrogate falls through and is returned as one unit.
        if (text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
            return text.mid(at, 2);
        return text.mid(at, 1);
    }
    // At the end of the text this returns an empty view and does not move.
    QStringView next()
    {
        const QStringView c = peek();
        at += c.size();
        return c;
    }
};

bool isLineBreakCharacter(QStringView c)
{
    if (c == u"\r\n")
        return true;
    return c.size() == 1 && Text::isLineBreak(c[0].unicode());
}

QString operatorMessage(const QString &character)
{
    return character
        + u" is not read by a shell here: the command runs as typed. Quote it if it is part of an argument; put a "
          u"pipeline or a redirection in a script file and run that, or write /bin/sh -c '...'."_s;
}

} // namespace

// Makes one pass, collecting characters in word until an unquoted blank ends it. For example,
// check.sh "a b" '' gives the program check.sh and two arguments, "a b" and an empty one.
ShellCommand ShellCommand::parse(const QString &text, const QString &home)
{
    QStringList words;
    QString word;
    // Kept apart from word.isEmpty() because '' opens a word that has no characters and must still
    // become an argument.
    bool started = false;
    bool quoted = false;

    const auto finish = [&] {
        // Only "~" alone or before a slash is replaced, so ~bob stays as typed. With the home
        // /Users/you, ~/bin/x becomes /Users/you/bin/x, while '~/bin/x' in quotes keeps its "~".
        if (!quoted && (word == u"~" || word.startsWith(u"~/")))
            word = home + word.mid(1);
        words.append(word);
        word.clear();
        started = false;
        quoted = false;
    };

    Reader reader{text};
    while (!reader.atEnd()) {
        const QStringView c = reader.next();
        // Several blanks in a row add no empty words, because finish cleared started after the
        // first one.
        if (c == u"\r\n" || (c.size() == 1 && isBlank(c[0].unicode()))) {
            if (started)
                finish();
            continue;
        }
        if (c == u"'") {
            // The opening quote is already consumed, so this finds the closing one. What lies
            // between is copied unread: a backslash, a blank or an operator has no special meaning
            // there.
            const qsizetype close = text.indexOf(u'\'', reader.at);
            if (close < 0)
                throw ShellError::invalid(u"A ' is not closed."_s);
            word += text.mid(reader.at, close - reader.at);
            reader.at = close + 1;
            started = quoted = true;
            continue;
        }
        if (c == u"\"") {
            bool closed = false;
            while (!reader.atEnd()) {
                const QStringView d = reader.next();
                if (d == u"\"") {
                    closed = true;
                    break;
                }
                // Inside double quotes a backslash escapes only a quote or another backslash;
                // before any other character it is kept, so "a\d" stays a\d.
                if (d == u"\\" && (reader.peek() == u"\"" || reader.peek() == u"\\")) {
                    word += reader.next();
                    continue;
                }
                word += d;
            }
            if (!closed)
                throw ShellError::invalid(u"A \" is not closed."_s);
            started = quoted = true;
            continue;
        }
        if (c == u"\\") {
            if (reader.atEnd())
                throw ShellError::invalid(u"The command ends with a \\."_s);
            // Taking the next character here keeps it from the tests below, which is why \| is
            // passed on as a plain bar.
            const QStringView escaped = reader.next();
            // A backslash before a line break continues the line: it joins
            // the parts of a word and on its own starts no empty argument.
            if (isLineBreakCharacter(escaped))
                continue;
            word += escaped;
            started = true;
            continue;
        }
        // Quoted and escaped characters were consumed above, so only a bare operator gets this
        // far.
        if (c.size() == 1 && operators.contains(c[0]))
            throw ShellError::invalid(operatorMessage(c.toString()));
        // Only "$(" is refused. A "$" before anything else is an ordinary character, so $HOME
        // reaches the program as those five characters.
        if (c == u"$" && reader.peek() == u"(")
            throw ShellError::invalid(operatorMessage(u"$("_s));
        // Neighbouring pieces join into one word: a"b c"d becomes the single argument ab cd.
        word += c;
        started = true;
    }
    // The last word has no blank after it to end it.
    if (started)
        finish();

    // Refuses an empty text and also a command that starts with '', whose program would be empty.
    // Empty words further on are valid arguments.
    if (words.isEmpty() || words.first().isEmpty())
        throw ShellError::invalid(u"Write the command to run."_s);
    // Arguments reach a child process as NUL-terminated strings, so a NUL inside one would cut it
    // short.
    for (const QString &w : std::as_const(words)) {
        if (w.contains(QChar(u'\0')))
            throw ShellError::invalid(u"The command cannot contain a NUL character."_s);
    }
    ShellCommand command;
    // The program must be taken out before the rest of the list is moved into arguments.
    command.program = words.takeFirst();
    command.arguments = std::move(words);
    return command;
}

QString ShellCommand::executable(const QString &folder, const LoginEnvironment &environment) const
{
    // A slash anywhere makes it a path, and the PATH is not searched. A script in the folder
    // therefore has to be written ./check.sh, not check.sh.
    if (program.contains(u'/')) {
        // With the folder /Users/you, ./check.sh becomes /Users/you/check.sh. The result is
        // absolute only if the folder is.
        const QString path = program.startsWith(u'/') ? program : QDir::cleanPath(folder + u'/' + program);
        const QFileInfo info(path);
        if (!info.exists())
            throw ShellError::notFound(path);
        const QByteArray native = QFile::encodeName(path);
        // Folders need their own test: on them the execute permission means they may be entered,
        // so access would accept them.
        if (info.isDir() || ::access(native.constData(), X_OK) != 0)
            throw ShellError::notStarted(path);
        return path;
    }
    if (std::optional<QString> found = environment.executable(program))
        return *found;
    throw ShellError::notFound(program + u" (on the PATH: "_s + environment.variables.value(u"PATH"_s) + u')');
}

QString ShellCommand::summary() const
{
    const qsizetype slash = program.lastIndexOf(u'/');
    // /usr/bin/curl shortens to curl; a program that ends in a slash is kept whole, as nothing
    // follows it. Quotes are not put back, so the result is for display and may not parse to the
    // same words.
    QStringList parts{slash >= 0 && slash + 1 < program.size() ? program.mid(slash + 1) : program};
    parts += arguments;
    return parts.join(u' ');
}

// ---- Running

ShellRunning::~ShellRunning() = default;

ShellOutput ProcessShell::run(const QString &program, const QStringList &arguments,
                              const QMap<QString, QString> &environment, const QString &directory,
                              double timeout) const
{
    // Exactly 4194304 bytes still pass; one more is over the limit. The same bound is tested again
    // on the finished capture below.
    const auto overLimit = [](const QByteArray &output) { return output.size() > limit; };
    const std::optional<Subprocess::Captured> captured =
        Subprocess::capture(program, arguments, environment, directory, timeout, true, overLimit);
    if (!captured)
        throw ShellError::notStarted(program);
    // Tested before size and status, so a cancelled run is not reported as too much output or a
    // time-out.
    if (captured->cancelled)
        throw CancellationError();
    // Comes before the status test, so a run cut for its size is reported as such even if it has
    // no exit status. The message gets 4, the limit in megabytes.
    if (captured->output.size() > limit || captured->outputCut)
        throw ShellError::tooMuchOutput(limit / (1024 * 1024));
    // Past the tests above, a missing status is taken as a time-out. The cast drops any fraction
    // of a second from the message.
    if (!captured->status)
        throw ShellError::timedOut(qint64(timeout));
    return ShellOutput{captured->output, captured->errors, *captured->status};
}
