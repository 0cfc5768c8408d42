/*
 * Checks how a login shell's environment is captured, parsed and used, from canned bytes up to a
 * real bash. The parse tests wrap hand-made pieces in the start and end markers, while the
 * LoginShell tests write a .bash_profile into a temporary home, run /bin/bash through
 * LoginEnvironment::read and look at the variables that come back. In between, plain maps go
 * through the base, fallback, program lookup, terminal and default shell steps. The profile has to
 * be written before read is called, since bash takes it up at startup.
 */
#include "Transports/LoginEnvironment.h"

#include "QtPrinters.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

using Variables = QMap<QString, QString>;

// The pieces come as a QByteArray, so the NUL bytes that separate them survive the joining.
QByteArray between(const QByteArray &pieces)
{
    return LoginEnvironment::start + pieces + LoginEnvironment::end;
}

// Truncates, so a second profile in one test replaces the first. A failed ASSERT leaves only this
// helper, not the calling test. The file is flushed and closed on return, before a shell can read
// it.
void writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

// A bash user with a temporary home and the given login profile.
class LoginShell : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }
    // HOME points bash at the temporary profile. EDITOR and PATH hold values that must not reach
    // the shell.
    Variables app() const
    {
        return {{QStringLiteral("HOME"), home.path()},
                {QStringLiteral("USER"), QStringLiteral("tester")},
                {QStringLiteral("LANG"), QStringLiteral("C.UTF-8")},
                {QStringLiteral("EDITOR"), QStringLiteral("not carried")},
                {QStringLiteral("PATH"), QStringLiteral("/not/carried")}};
    }
    // A login bash looks for .bash_profile ahead of .bash_login and .profile, so this is the user
    // profile that runs.
    void profile(const QByteArray &text) { writeFile(home.filePath(QStringLiteral(".bash_profile")), text); }
    std::optional<LoginEnvironment> read(double timeout = 60)
    {
        return LoginEnvironment::read(QStringLiteral("/bin/bash"), app(), home.path(), timeout);
    }
    QTemporaryDir home;
};

} // namespace

TEST(LoginEnvironmentParse, MarkersAndPieces)
{
    // The length is given because a plain C string would end at the first NUL: A=1, NUL, B=x=y,
    // NUL makes 3+1+5+1 = 10 bytes. The text around the markers must be ignored, and B splits at
    // its first equals sign only, giving x=y.
    const auto greeted = LoginEnvironment::parse("Welcome!\n\x1b[1mbold\x1b[0m\n" + between(QByteArray("A=1\0B=x=y\0", 10))
                                                 + "goodbye");
    ASSERT_TRUE(greeted);
    EXPECT_EQ(greeted->variables, (Variables{{QStringLiteral("A"), QStringLiteral("1")}, {QStringLiteral("B"), QStringLiteral("x=y")}}));

    // The last piece needs no NUL after it. A piece with no name or no equals sign is skipped, and
    // a block that yields no variable counts as a failure, not as an empty result. The output must
    // be valid UTF-8 as a whole, so a lone 0xff ahead of the start marker spoils the good piece
    // after it.
    const struct {
        const char *name;
        QByteArray output;
        std::optional<Variables> expected;
    } cases[] = {
        {"skipped pieces only", between(QByteArray("=empty name\0no equals\0", 22)), std::nullopt},
        {"skipped pieces beside a good one", between(QByteArray("=x\0C=3\0plain", 12)),
         Variables{{QStringLiteral("C"), QStringLiteral("3")}}},
        {"later value wins", between(QByteArray("A=1\0A=2\0", 8)), Variables{{QStringLiteral("A"), QStringLiteral("2")}}},
        {"newline in a value", between(QByteArray("M=line one\nline two\0", 20)),
         Variables{{QStringLiteral("M"), QStringLiteral("line one\nline two")}}},
        {"empty value", between(QByteArray("E=\0", 3)), Variables{{QStringLiteral("E"), QString()}}},
        {"end marker only before the start", LoginEnvironment::end + LoginEnvironment::start + "A=1", std::nullopt},
        {"no start marker", "A=1\0" + LoginEnvironment::end, std::nullopt},
        {"nothing between", between({}), std::nullopt},
        {"bad byte outside the markers", "\xff" + between("A=1"), std::nullopt},
        {"bad byte inside", between("A=\xc3("), std::nullopt},
        {"unicode", between("N=caf\xc3\xa9"), Variables{{QStringLiteral("N"), QStringLiteral("caf\u00e9")}}},
    };
    for (const auto &c : cases) {
        const auto parsed = LoginEnvironment::parse(c.output);
        EXPECT_EQ(parsed ? std::optional<Variables>(parsed->variables) : std::nullopt, c.expected) << c.name;
    }
}

TEST(LoginEnvironmentTest, BaseAndFallback)
{
    const Variables app{{QStringLiteral("HOME"), QStringLiteral("/home/ada")},
                        {QStringLiteral("EDITOR"), QStringLiteral("vi")},
                        {QStringLiteral("PATH"), QStringLiteral("/somewhere")}};
    // EDITOR goes, HOME stays, and the application's PATH gives way to the fixed system folders.
    EXPECT_EQ(LoginEnvironment::base(app), (Variables{{QStringLiteral("HOME"), QStringLiteral("/home/ada")},
                                                      {QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin")}}));

    // No PATH goes in, yet one comes out, and TERM is left behind. The expected names are in
    // sorted order because QMap keeps its keys sorted.
    const Variables full{{QStringLiteral("SSH_AUTH_SOCK"), QStringLiteral("/run/a")},
                         {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/run/bus")},
                         {QStringLiteral("TERM"), QStringLiteral("xterm")}};
    EXPECT_EQ(LoginEnvironment::base(full).keys(),
              (QStringList{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("PATH"), QStringLiteral("SSH_AUTH_SOCK")}));

    const LoginEnvironment fallback = LoginEnvironment::fallback(app, QStringLiteral("/home/ada"));
    EXPECT_EQ(fallback.variables.value(QStringLiteral("PATH")),
              QStringLiteral("/home/ada/.local/bin:/home/ada/.bun/bin:/home/ada/.npm-global/bin:"
                             "/home/linuxbrew/.linuxbrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"));
    EXPECT_EQ(fallback.variables.value(QStringLiteral("HOME")), QStringLiteral("/home/ada"));
    EXPECT_FALSE(fallback.variables.contains(QStringLiteral("EDITOR")));
    // A home with a trailing slash must not yield a double slash, and an empty application map
    // still gets a PATH.
    EXPECT_TRUE(LoginEnvironment::fallback({}, QStringLiteral("/home/ada/"))
                    .variables.value(QStringLiteral("PATH"))
                    .startsWith(QStringLiteral("/home/ada/.local/bin:")));
}

TEST(LoginEnvironmentTest, ExecutableAlongPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("early/env")));       // a folder of that name
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("plain")));
    writeFile(dir.filePath(QStringLiteral("plain/env")), "not executable"); // a file without the x bit
    // The search has to pass two empty entries, a folder called env, a file that may not be run
    // and a missing folder before it reaches /usr/bin. Folders normally carry the x bit, so
    // testing that bit alone would stop at early/env.
    const QString path = QStringLiteral("::") + dir.filePath(QStringLiteral("early")) + QLatin1Char(':')
                         + dir.filePath(QStringLiteral("plain")) + QStringLiteral(":/missing/folder:/usr/bin");
    const LoginEnvironment environment(Variables{{QStringLiteral("PATH"), path}});
    EXPECT_EQ(environment.executable(QStringLiteral("env")), QStringLiteral("/usr/bin/env"));
    EXPECT_EQ(environment.executable(QStringLiteral("no-such-program-here")), std::nullopt);
    // Without a PATH variable nothing is found, although env exists in /usr/bin: there is no
    // built-in search path.
    EXPECT_EQ(LoginEnvironment().executable(QStringLiteral("env")), std::nullopt);
}

TEST(LoginEnvironmentTest, TerminalEntries)
{
    // SHLVL, PWD, OLDPWD and _ describe the shell that set them, so they are left out of a new
    // terminal's entries.
    const LoginEnvironment environment(Variables{{QStringLiteral("SHLVL"), QStringLiteral("2")},
                                                 {QStringLiteral("TERM"), QStringLiteral("dumb")},
                                                 {QStringLiteral("HOME"), QStringLiteral("/h")},
                                                 {QStringLiteral("PWD"), QStringLiteral("/p")},
                                                 {QStringLiteral("OLDPWD"), QStringLiteral("/o")},
                                                 {QStringLiteral("_"), QStringLiteral("/usr/bin/env")}});
    // The given TERM replaces dumb instead of adding a second entry.
    EXPECT_EQ(environment.forTerminal({{QStringLiteral("TERM"), QStringLiteral("xterm-256color")}}),
              (QStringList{QStringLiteral("HOME=/h"), QStringLiteral("TERM=xterm-256color")}));
    // Without an override TERM=dumb stays. Added names are sorted in with the others, and an empty
    // value still gives an entry, A_=.
    EXPECT_EQ(environment.forTerminal({{QStringLiteral("Z"), QStringLiteral("1")}, {QStringLiteral("A_"), QString()}}),
              (QStringList{QStringLiteral("A_="), QStringLiteral("HOME=/h"), QStringLiteral("TERM=dumb"),
                           QStringLiteral("Z=1")}));
}

TEST(LoginEnvironmentTest, DefaultShell)
{
    EXPECT_EQ(LoginEnvironment::defaultShell({{QStringLiteral("SHELL"), QStringLiteral("/bin/sh")}}),
              QStringLiteral("/bin/sh"));
    // Not executable files: the password database's shell, else bash.
    const passwd *entry = ::getpwuid(::getuid());
    // getpwuid returns storage that a later lookup may overwrite, so the shell is copied and
    // checked here, before defaultShell runs.
    const QString databaseShell = entry ? QString::fromLocal8Bit(entry->pw_shell) : QString();
    const QString expected = !databaseShell.isEmpty() && ::access(entry->pw_shell, X_OK) == 0
                                 ? databaseShell
                                 : QStringLiteral("/bin/bash");
    // A missing file, a folder and an empty value. /tmp can be entered, so a check of the x
    // permission alone would accept it as a shell.
    for (const QString &shell : {QStringLiteral("/no/such/shell"), QStringLiteral("/tmp"), QString()})
        EXPECT_EQ(LoginEnvironment::defaultShell({{QStringLiteral("SHELL"), shell}}), expected);
}

TEST_F(LoginShell, ReadsWhatANoisyProfileSetsUp)
{
    // The doubled backslashes leave the escapes to the shell's printf. The last export holds a
    // real line break inside single quotes, so its value comes back whole only if entries are not
    // split at newlines.
    profile("echo 'Welcome to the machine'\n"
            "printf '\\033]0;title\\007\\033[1mbold\\033[0m\\n'\n"
            "echo 'a warning' >&2\n"
            "export PATH=\"$HOME/tools/bin:$PATH\"\n"
            "export TOKEN='se=cret'\n"
            "export MULTI='line one\nline two'\n");
    const auto environment = read();
    ASSERT_TRUE(environment);
    const Variables &v = environment->variables;
    // The system's profile sets its own PATH; the user's folder leads it.
    EXPECT_TRUE(v.value(QStringLiteral("PATH")).startsWith(home.filePath(QStringLiteral("tools/bin:"))))
        << v.value(QStringLiteral("PATH")).toStdString();
    EXPECT_EQ(v.value(QStringLiteral("TOKEN")), QStringLiteral("se=cret"));
    EXPECT_EQ(v.value(QStringLiteral("MULTI")), QStringLiteral("line one\nline two"));
    EXPECT_EQ(v.value(QStringLiteral("HOME")), home.path());
    EXPECT_EQ(v.value(QStringLiteral("USER")), QStringLiteral("tester"));
    EXPECT_FALSE(v.contains(QStringLiteral("EDITOR")));
    // app() sets no PWD, so bash works it out from the folder it starts in, with symbolic links
    // resolved; hence the canonical path.
    EXPECT_EQ(v.value(QStringLiteral("PWD")), QDir(home.path()).canonicalPath());
}

TEST_F(LoginShell, ALingeringShellIsStoppedOnceTheEnvironmentArrived)
{
    // The exit trap runs after the script and never ends.
    profile("export FROM_PROFILE=yes\ntrap 'sleep 300' EXIT\n");
    QElapsedTimer timer;
    timer.start();
    const auto environment = read(200);
    ASSERT_TRUE(environment);
    EXPECT_EQ(environment->variables.value(QStringLiteral("FROM_PROFILE")), QStringLiteral("yes"));
    // elapsed() counts milliseconds, so the limit is 100 s. The trap sleeps for 300 s, so passing
    // means that read did not wait for it.
    EXPECT_LT(timer.elapsed(), 100000);
}

TEST_F(LoginShell, FailuresAnswerNothing)
{
    EXPECT_EQ(LoginEnvironment::read(home.filePath(QStringLiteral("no-shell")), app(), home.path(), 10), std::nullopt);

    profile("sleep 300\n"); // hangs before the script runs
    EXPECT_EQ(read(0.5), std::nullopt);

    // Replaces the hanging profile. The shell's printf turns the octal 377 into the byte 0xff,
    // which is not valid UTF-8 and spoils the output even outside the markers.
    profile("printf 'bad byte: \\377\\n'\n");
    EXPECT_EQ(read(), std::nullopt);
}
