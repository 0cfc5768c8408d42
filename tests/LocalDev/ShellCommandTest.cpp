/*
 * Follows a command from typed text to result rows. Parsing splits the text into a program and its
 * arguments without a shell, which is why shell operators are refused instead of passed on. The
 * program is then resolved against a working folder and the PATH, run as a real process under a
 * time and output limit, and its output is read as lines, as JSON or as an exit code. Each stage
 * reports failure as a ShellError, whose message and category the tests compare, since both are
 * what callers get to see.
 */
#include "LocalDev/ShellCommand.h"
#include "LocalDev/ShellCommandRows.h"
#include "Transports/LoginEnvironment.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Parsing puts this path in place of ~ as plain text, so the directory need not exist.
const QString home = u"/home/u"_s;

// Hands back the error of a text that must be refused. If the text is accepted, the failure is
// recorded and an empty error returned, so the caller's loop goes on to its next case.
ShellError parseError(const QString &text)
{
    try {
        ShellCommand::parse(text, home);
    } catch (const ShellError &error) {
        return error;
    }
    ADD_FAILURE() << "accepted: " << text.toStdString();
    return ShellError::invalid({});
}

// A run gets its environment as an argument; this is a small fixed one for programs that need
// nothing special.
QMap<QString, QString> plainEnvironment()
{
    return {{u"PATH"_s, u"/usr/bin:/bin"_s}, {u"LANG"_s, u"C.UTF-8"_s}};
}

} // namespace

TEST(ShellCommandParse, SplitsWordsByShellQuoting)
{
    struct Case {
        QString text;
        QString program;
        QStringList arguments;
    };
    // Quotes can make an empty argument, and a backslash before n in double quotes stays as typed.
    // A leading ~ expands when it stands alone or before a slash, but not inside quotes, in ~other
    // or within a word; \~ expands too. Variables, * and # stay literal. A backslash before a line
    // break joins ab and cd into abcd, and line breaks separate words unless quoted.
    const QList<Case> cases{
        {u"echo '' x"_s, u"echo"_s, {QString(), u"x"_s}},
        {u"grep \"a b\" 'c d' e\\ f"_s, u"grep"_s, {u"a b"_s, u"c d"_s, u"e f"_s}},
        {u"p \"a\\nb\""_s, u"p"_s, {u"a\\nb"_s}},
        {u"p \"say \\\"hi\\\" \\\\\""_s, u"p"_s, {u"say \"hi\" \\"_s}},
        {u"ls ~/src"_s, u"ls"_s, {u"/home/u/src"_s}},
        {u"ls '~/src' \"~\" ~other a~/b"_s, u"ls"_s, {u"~/src"_s, u"~"_s, u"~other"_s, u"a~/b"_s}},
        {u"ls \\~"_s, u"ls"_s, {u"/home/u"_s}},
        {u"echo 'a|b' \"a;b\" $HOME ${X} * #"_s, u"echo"_s, {u"a|b"_s, u"a;b"_s, u"$HOME"_s, u"${X}"_s, u"*"_s, u"#"_s}},
        {u"ab\\\ncd"_s, u"abcd"_s, {}},
        {u"  run\r\n\targ  "_s, u"run"_s, {u"arg"_s}},
        {u"p 'multi\r\nline'"_s, u"p"_s, {u"multi\r\nline"_s}},
    };
    for (const Case &c : cases) {
        const ShellCommand command = ShellCommand::parse(c.text, home);
        EXPECT_EQ(command.program, c.program) << c.text.toStdString();
        EXPECT_EQ(command.arguments, c.arguments) << c.text.toStdString();
    }
}

TEST(ShellCommandParse, RefusesWhatOnlyAShellWouldRead)
{
    // Common end of the operator messages; each message starts with the operator that was found.
    const QString operatorTail = u" is not read by a shell here: the command runs as typed. Quote it if it is part of an "
                                 u"argument; put a pipeline or a redirection in a script file and run that, or write "
                                 u"/bin/sh -c '...'."_s;
    struct Case {
        QString text;
        QString message;
    };
    // An empty first word counts as no command. a&&b is reported as a single &, because the first
    // operator character is enough to refuse it. $( is refused although a plain $HOME is accepted
    // as text.
    const QList<Case> cases{
        {QString(), u"Write the command to run."_s},
        {u" \t "_s, u"Write the command to run."_s},
        {u"'' ls"_s, u"Write the command to run."_s},
        {u"ls | wc"_s, u"|"_s + operatorTail},
        {u"a&&b"_s, u"&"_s + operatorTail},
        {u"x;y"_s, u";"_s + operatorTail},
        {u"a>b"_s, u">"_s + operatorTail},
        {u"echo `date`"_s, u"`"_s + operatorTail},
        {u"echo $(date)"_s, u"$("_s + operatorTail},
        {u"echo \\"_s, u"The command ends with a \\."_s},
        {u"echo 'a | b"_s, u"A ' is not closed."_s},
        {u"echo \"a ; b"_s, u"A \" is not closed."_s},
        {u"ls a"_s + QChar(u'\0') + u"b"_s, u"The command cannot contain a NUL character."_s},
    };
    for (const Case &c : cases) {
        const ShellError error = parseError(c.text);
        EXPECT_EQ(error.errorCase(), ShellError::Case::invalid);
        EXPECT_EQ(error.message(), c.message) << c.text.toStdString();
        EXPECT_EQ(error.checkCategory(), CheckErrorCategory::configuration);
    }
    // The escaped quote does not close the string, so the text ends inside it. The message is then
    // A " is not closed., which is 18 characters.
    EXPECT_EQ(parseError(u"echo \"a\\\"b"_s).message().size(), 18);
}

TEST(ShellCommandExecutable, ResolvesPathsAndThePATH)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath(u"scripts"_s);
    QDir(dir.path()).mkpath(u"bin"_s);
    // Writes the same script with or without the owner's execute bit, so a refusal can only come
    // from the permission.
    const auto script = [&](const QString &relative, bool executable) {
        QFile file(dir.filePath(relative));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho hi\n");
        file.close();
        file.setPermissions(executable ? QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner
                                       : QFile::ReadOwner | QFile::WriteOwner);
    };
    script(u"scripts/check.sh"_s, true);
    script(u"bin/x"_s, true);
    script(u"scripts/plain.txt"_s, false);
    const QString folder = dir.filePath(u"scripts"_s);
    // The PATH has an empty entry and a missing directory. Neither may stop the search, and the
    // not-found message must repeat the PATH exactly as given.
    const LoginEnvironment environment({{u"PATH"_s, dir.filePath(u"bin"_s) + u"::/nowhere"_s}});

    // A name with a slash is taken relative to the folder, and ../ is resolved in the result. A
    // bare name is looked up on the PATH: x is in bin, not in the folder.
    EXPECT_EQ(ShellCommand::parse(u"./check.sh"_s, home).executable(folder, environment), folder + u"/check.sh"_s);
    EXPECT_EQ(ShellCommand::parse(u"../bin/x"_s, home).executable(folder, environment), dir.filePath(u"bin/x"_s));
    EXPECT_EQ(ShellCommand::parse(u"x --flag"_s, home).executable(folder, environment), dir.filePath(u"bin/x"_s));
    EXPECT_EQ(ShellCommand::parse(u"/bin/ls"_s, home).executable(folder, environment), u"/bin/ls"_s);

    try {
        ShellCommand::parse(u"nothing-here"_s, home).executable(folder, environment);
        // Reached only if nothing was thrown; FAIL() records that and leaves the test.
        FAIL();
    } catch (const ShellError &error) {
        EXPECT_EQ(error.message(), u"nothing-here (on the PATH: "_s + dir.filePath(u"bin"_s)
                                       + u"::/nowhere) was not found. Give its full path, like "
                                         u"/usr/local/bin/check-backups."_s);
        EXPECT_EQ(error.checkCategory(), CheckErrorCategory::notFound);
    }
    // Both paths exist, so the error is notStarted and not a missing file. /tmp has execute bits,
    // yet a directory is not a program.
    for (const QString &program : {u"./plain.txt"_s, u"/tmp"_s}) {
        try {
            ShellCommand::parse(program, home).executable(folder, environment);
            FAIL() << program.toStdString();
        } catch (const ShellError &error) {
            EXPECT_EQ(error.errorCase(), ShellError::Case::notStarted);
            EXPECT_TRUE(error.message().endsWith(u" could not be started: is it an executable file (chmod +x)?"_s));
        }
    }
    try {
        ShellCommand::parse(u"./missing.sh"_s, home).executable(folder, environment);
        FAIL();
    } catch (const ShellError &error) {
        // For a relative path the error carries the full path that was tried, which shows the
        // folder it was resolved against.
        EXPECT_EQ(error.text(), folder + u"/missing.sh"_s);
    }
    // The summary keeps the program's file name and drops its directory and the quoting, so it is
    // for display and cannot be parsed back.
    EXPECT_EQ(ShellCommand::parse(u"/usr/bin/check 'a b' c"_s, home).summary(), u"check a b c"_s);
}

// A non-zero status is a result and not an exception; whether it counts as a failure is left to
// the row readers. Standard output keeps its final newline, while error text is trimmed. The pwd
// line proves the working directory and the greeting proves the environment.
TEST(ProcessShell, ReturnsEveryExitStatusWithItsErrors)
{
    const ShellOutput output = ProcessShell().run(
        u"/bin/sh"_s, {u"-c"_s, u"pwd; echo \"$GREETING\"; echo '  broke  ' >&2; exit 3"_s},
        {{u"GREETING"_s, u"hello"_s}}, u"/tmp"_s, 10);
    EXPECT_EQ(output.status, 3);
    EXPECT_EQ(output.text(), u"/tmp\nhello\n"_s);
    EXPECT_EQ(output.errorText(), u"broke"_s);
}

TEST(ProcessShell, CapsOutputAtFourMegabytes)
{
    // head copies exactly this many bytes from /dev/zero, which puts the output right on the limit
    // or one byte past it.
    const auto printing = [](qint64 bytes) {
        return ProcessShell().run(u"/usr/bin/head"_s, {u"-c"_s, QString::number(bytes), u"/dev/zero"_s},
                                  plainEnvironment(), u"/"_s, 30);
    };
    // The limit itself is still allowed; the first byte beyond it throws.
    EXPECT_EQ(printing(ProcessShell::limit).output.size(), ProcessShell::limit);
    try {
        printing(ProcessShell::limit + 1);
        FAIL();
    } catch (const ShellError &error) {
        EXPECT_EQ(error, ShellError::tooMuchOutput(4));
        EXPECT_EQ(error.message(), u"The command wrote more than 4 MB; a monitor reads less. Filter its output first."_s);
    }
}

TEST(ProcessShell, StopsAProgramAtItsTimeout)
{
    try {
        // Sleeps far longer than the limit, so the run can end in time only by being stopped. The
        // 1.5 seconds appear in the message as 1 s, without the fraction.
        ProcessShell().run(u"/bin/sleep"_s, {u"30"_s}, plainEnvironment(), u"/"_s, 1.5);
        FAIL();
    } catch (const ShellError &error) {
        EXPECT_EQ(error.message(), u"The command was still running after 1 s and was stopped."_s);
        EXPECT_EQ(error.checkCategory(), CheckErrorCategory::timeout);
    }
}

TEST(ShellRows, LinesKeepTheirBlanksAndDropBlankLines)
{
    // ShellOutput is filled in the order output, error output, status. The four lines are a, an
    // empty one, three spaces and " b ": the carriage returns go, the two blank lines are dropped,
    // and the spaces around b stay.
    const ResultSet result = ShellRows::lines(ShellOutput{"a\r\n\r\n   \n b \n", {}, 0});
    EXPECT_EQ(result.columns, QList<ResultColumn>{ResultColumn(u"LINE"_s, u"text"_s)});
    EXPECT_EQ(result.rows, (QList<ResultRow>{{u"a"_s}, {u" b "_s}}));
    // A non-zero status with nothing on standard error reads like a success.
    EXPECT_EQ(ShellRows::lines(ShellOutput{"x\n", {}, 1}).rows, QList<ResultRow>{{u"x"_s}});
}

TEST(ShellRows, FailedCommandsFailTheLineAndJSONReadersButNotTheExitCodeReader)
{
    const ShellOutput failed{"out", "boom\n", 2};
    // Both readers have the same signature, so one loop can check that they treat a failed command
    // alike.
    for (const auto reader : {&ShellRows::lines, &ShellRows::json}) {
        try {
            reader(failed);
            FAIL();
        } catch (const ShellError &error) {
            EXPECT_EQ(error.message(), u"The command exited with status 2: boom"_s);
            EXPECT_EQ(error.checkCategory(), CheckErrorCategory::query);
        }
    }
    // Error output wins over standard output: "out" is ignored and "boom" loses its newline.
    EXPECT_EQ(ShellRows::exitCode(failed).rows, (QList<ResultRow>{{u"2"_s, u"boom"_s}}));
    // With no error output the row falls back to standard output, trimmed in the same way.
    EXPECT_EQ(ShellRows::exitCode(ShellOutput{"\n x \n", {}, 1}).rows, (QList<ResultRow>{{u"1"_s, u"x"_s}}));
    // Status 0 gives no rows, so a passing command has nothing to alert on, but the two columns
    // are still described.
    const ResultSet passed = ShellRows::exitCode(ShellOutput{"fine", {}, 0});
    EXPECT_EQ(passed.columns.size(), 2);
    EXPECT_EQ(passed.columns[0], ResultColumn(u"EXIT_CODE"_s, u"fixed"_s));
    EXPECT_TRUE(passed.rows.isEmpty());
}

TEST(ShellRows, JSONObjectsBecomeTypedColumns)
{
    const ResultSet result =
        ShellRows::json(ShellOutput{R"([{"b": 1, "a": "x"}, {"c": true, "a": 2}, {"a": {"z": 1, "y": "/x"}, "b": ["p", null]}])", {}, 0});
    // Column a mixes strings, a number and an object, and b a number and an array, so both become
    // text. c is boolean although two objects lack it: a missing key does not change the type.
    EXPECT_EQ(result.columns, (QList<ResultColumn>{ResultColumn(u"a"_s, u"text"_s), ResultColumn(u"b"_s, u"text"_s),
                                                   ResultColumn(u"c"_s, u"boolean"_s)}));
    // Nested values are written as compact JSON with sorted keys, so y comes before z whatever
    // order the command printed. This keeps the cell equal between checks.
    EXPECT_EQ(result.rows, (QList<ResultRow>{{u"x"_s, u"1"_s, std::nullopt},
                                             {u"2"_s, std::nullopt, u"true"_s},
                                             {u"{\"y\":\"/x\",\"z\":1}"_s, u"[\"p\",null]"_s, std::nullopt}}));

    // A whole number and a fraction in one column widen to real rather than to text.
    EXPECT_EQ(ShellRows::json(ShellOutput{R"([{"n": 1}, {"n": 2.5}])", {}, 0}).columns.first().type, u"real"_s);
    // Typed by how the number is written, though its value is whole; the
    // cell shows it as any JSON number.
    const ResultSet whole = ShellRows::json(ShellOutput{R"([{"a": 1.0, "b": 1E2, "c": 7, "d": -0.50}])", {}, 0});
    EXPECT_EQ(whole.columns, (QList<ResultColumn>{{u"a"_s, u"real"_s}, {u"b"_s, u"real"_s}, {u"c"_s, u"fixed"_s},
                                                  {u"d"_s, u"real"_s}}));
    EXPECT_EQ(whole.rows, (QList<ResultRow>{{u"1"_s, u"100"_s, u"7"_s, u"-0.5"_s}}));
    // Unlike a missing key, an explicit null makes the column text. Its cell is empty in both
    // cases.
    const ResultSet withNull = ShellRows::json(ShellOutput{R"([{"n": 1}, {"n": null}])", {}, 0});
    EXPECT_EQ(withNull.columns.first().type, u"text"_s);
    EXPECT_EQ(withNull.rows, (QList<ResultRow>{{u"1"_s}, {std::nullopt}}));
    // No output, blank output and an empty array all mean no rows. They are not errors.
    for (const QByteArray &empty : {QByteArray(), QByteArray(" \r\n\t"), QByteArray("[]")}) {
        const ResultSet none = ShellRows::json(ShellOutput{empty, {}, 0});
        EXPECT_TRUE(none.columns.isEmpty());
        EXPECT_TRUE(none.rows.isEmpty());
    }
    // Objects without keys still count as rows, even though there is no column to show.
    EXPECT_EQ(ShellRows::json(ShellOutput{"[{}, {}]", {}, 0}).rows.size(), 2);
}

TEST(ShellRows, UnreadableJSONSaysWhatItReads)
{
    struct Case {
        QByteArray output;
        QString start;
    };
    // One case for each stage of reading: the text must parse, the top level must be an array, and
    // its elements must be objects. Only the start of a message is compared, so it may go on with
    // details.
    const QList<Case> cases{
        {"not json", u"The command's output is not JSON."_s},
        {"42", u"The command's output is JSON but not an array."_s},
        {R"([1, {"a": 1}])", u"The JSON array holds something other than objects."_s},
    };
    for (const Case &c : cases) {
        try {
            ShellRows::json(ShellOutput{c.output, {}, 0});
            FAIL() << c.output.constData();
        } catch (const ShellError &error) {
            EXPECT_EQ(error.errorCase(), ShellError::Case::unreadable);
            EXPECT_TRUE(error.message().startsWith(c.start)) << error.message().toStdString();
        }
    }
}
