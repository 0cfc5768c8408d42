// The embedded terminal with real programs on a real pseudo-terminal: the
// screen model cell by cell, libvterm's replies, scrollback, resizing, keys,
// pastes, the program's end and the hang-up followed by a kill.

#include "HubTestSupport.h"

#include "Agents/Hub/AgentTerminal.h"
#include "Agents/Hub/AgentTimers.h"

#include <gtest/gtest.h>

#include <csignal>

using HubTest::script;
using HubTest::spinUntil;

namespace {

// Programs run for real, and their output and end reach the terminal while spinUntil runs. The
// manual clock decides when the delayed kill after stop() is due, so tests can stand just before
// and just after it.
class AgentTerminalTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    int m_scripts = 0;
    std::shared_ptr<ManualAgentTimers> timers = std::make_shared<ManualAgentTimers>(QDateTime::currentDateTimeUtc());

    // Starts a script in a new terminal; the terminal ends with the test.
    std::unique_ptr<AgentTerminal> run(const QByteArray &body, std::optional<qint32> *code = nullptr,
                                       int *exits = nullptr)
    {
        auto terminal = std::make_unique<AgentTerminal>(timers);
        // Set before start(), so that even a script that ends at once finds its handler. The
        // pointers are kept by the handler, so what they point to must outlive the terminal: tests
        // declare code and exits first.
        terminal->onExit = [code, exits](std::optional<qint32> value) {
            if (code)
                *code = value;
            if (exits)
                ++*exits;
        };
        // Each terminal gets its own script: two started in one test must not
        // share a file the first shell may still be opening while the second
        // one's body is written over it.
        const QString program = script(dir.filePath(QStringLiteral("agent-%1").arg(++m_scripts)), body);
        // "two words" holds a space to show that an argument arrives whole. PATH is given because
        // the scripts call tools such as stty, dd and seq.
        const auto problem = terminal->start(program, {QStringLiteral("one"), QStringLiteral("two words")},
                                             {QStringLiteral("TERM=xterm-256color"), QStringLiteral("PATH=/usr/bin:/bin")},
                                             dir.path());
        // start() returns a text when it failed and nothing when the program runs.
        EXPECT_FALSE(problem) << problem.value_or(QString()).toStdString();
        return terminal;
    }

    static bool shows(const AgentTerminal &terminal, const QString &text)
    {
        return terminal.screen().join(u'\n').contains(text);
    }
};

// Gives a scrolled line as plain text. Blank cells have empty text and are counted as spaces, so
// gaps inside the line stay while those at both ends are trimmed.
QString scrolledText(const TerminalLine &line)
{
    QString text;
    for (const TerminalCell &cell : line)
        text += cell.text.isEmpty() ? QStringLiteral(" ") : cell.text;
    return text.trimmed();
}

// No program is started: feed() hands the bytes straight to the screen model, which makes
// thousands of lines quick and exact.
TEST(AgentTerminalScrollback, KeepsTheNewestLinesWithTheirCellsAndGivesThemBack)
{
    AgentTerminal terminal(AgentTimers::real());
    QByteArray text;
    for (int i = 1; i <= 6000; ++i)
        text += "line " + QByteArray::number(i) + "\r\n";
    // Bold red R, a wide character, e with a combining acute accent.
    text += "\x1b[1;31mR\x1b[0m\xe4\xb8\xad" "e\xcc\x81\r\n";
    for (int i = 1; i <= 40; ++i)
        text += "tail " + QByteArray::number(i) + "\r\n";
    terminal.feed(text);

    // 6,041 lines and the cursor's empty row: 6,012 scrolled off, the newest 5,000 kept.
    const TerminalScrollback &scrollback = terminal.scrollback();
    ASSERT_EQ(scrollback.size(), AgentTerminal::scrollbackLimit);
    EXPECT_EQ(scrolledText(scrollback.first()), QStringLiteral("line 1013"));
    EXPECT_EQ(scrolledText(scrollback.last()), QStringLiteral("tail 11"));
    // An index one past the end gives an empty line instead of failing.
    EXPECT_TRUE(scrollback.at(scrollback.size()).isEmpty());

    // The special line is number 6,001 and the last scrolled one 6,012, eleven further on, so it
    // is at size - 1 - 11.
    const TerminalLine special = scrollback.at(scrollback.size() - 12);
    ASSERT_GE(special.size(), 3);
    EXPECT_EQ(special.at(0).text, QStringLiteral("R"));
    EXPECT_TRUE(special.at(0).bold);
    EXPECT_FALSE(special.at(0).defaultForeground);
    // Colours are 0xRRGGBB. Comparing red with green avoids tying the test to one exact shade.
    EXPECT_GT(special.at(0).foreground >> 16, (special.at(0).foreground >> 8) & 0xFF); // red
    EXPECT_EQ(special.at(1).text, QStringLiteral("\u4E2D"));
    EXPECT_EQ(special.at(1).width, 2);
    EXPECT_EQ(special.at(2).text, QStringLiteral("e\u0301"));
    // The wide character takes two columns but one entry, so index 3 is the first blank after the
    // accented e.
    EXPECT_TRUE(special.at(3).text.isEmpty());
    EXPECT_TRUE(special.at(3).defaultBackground);

    // A taller terminal takes the newest scrolled lines back onto its screen.
    const QString newest = scrolledText(scrollback.last());
    // Ten more rows bring back tail 2 to tail 11: tail 2 is on the top row, tail 11 on row 9, and
    // 4,990 lines stay behind. newest is read before this because the line leaves the scrollback.
    terminal.resize(AgentTerminal::defaultColumns, AgentTerminal::defaultRows + 10);
    EXPECT_EQ(scrollback.size(), AgentTerminal::scrollbackLimit - 10);
    EXPECT_EQ(terminal.screen().at(9), newest);
    EXPECT_EQ(terminal.screen().at(0), QStringLiteral("tail 2"));
}

} // namespace

TEST_F(AgentTerminalTest, ExitCodeLastScreenAndInputAfterTheEnd)
{
    std::optional<qint32> code;
    int exits = 0;
    auto terminal = run("printf 'args:%s|%s\\n' \"$1\" \"$2\"; pwd; exit 7", &code, &exits);
    ASSERT_TRUE(spinUntil([&] { return exits > 0; }));
    EXPECT_EQ(code, 7);
    EXPECT_FALSE(terminal->isRunning());
    const QStringList screen = terminal->screen();
    EXPECT_EQ(screen.size(), AgentTerminal::defaultRows);
    EXPECT_EQ(screen.at(0), QStringLiteral("args:one|two words"));
    // The shell prints the folder with links resolved, so the expected path is resolved as well.
    EXPECT_EQ(screen.at(1), QDir(dir.path()).canonicalPath());
    // Typing into an ended program changes nothing and fails nowhere.
    terminal->send("more\r");
    terminal->paste(QStringLiteral("more"));
    terminal->stop();
    EXPECT_EQ(terminal->screen(), screen);
    // stop() on an ended program must not tell its end a second time.
    EXPECT_EQ(exits, 1);
}

TEST_F(AgentTerminalTest, EverythingWrittenBeforeTheEndIsOnTheScreenWhenTheEndIsTold)
{
    // Output is read a few milliseconds at a time so frames keep coming while
    // a program floods its terminal; what is still waiting when it ends must
    // be read before its end is told, not dropped with the terminal.
    int exits = 0;
    QString lastAtExit;
    auto terminal = run("seq 1 40000; exit 0", nullptr, &exits);
    AgentTerminal *watched = terminal.get();
    // Takes the place of the handler from run() before the test first spins. It copies the screen
    // at the moment the end is told; reading it later would hide output that arrived after the
    // end.
    terminal->onExit = [&](std::optional<qint32>) {
        ++exits;
        lastAtExit = watched->screen().join(u'\n');
    };
    ASSERT_TRUE(spinUntil([&] { return exits > 0; }, 20000));
    EXPECT_TRUE(lastAtExit.contains(QStringLiteral("\n40000"))) << lastAtExit.toStdString();
}

// Three starts fail for different reasons: no such file, an interpreter that does not exist, and
// an argument that is too long. Each must come back as a text from start().
TEST_F(AgentTerminalTest, StartThatFailsIsAProblem)
{
    AgentTerminal terminal(timers);
    const auto problem = terminal.start(dir.filePath(QStringLiteral("missing")), {}, {}, dir.path());
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->contains(QStringLiteral("could not be started"))) << problem->toStdString();
    EXPECT_FALSE(terminal.isRunning());

    QFile noInterpreter(dir.filePath(QStringLiteral("broken")));
    noInterpreter.open(QIODevice::WriteOnly);
    noInterpreter.write("#!/no/such/shell\n");
    noInterpreter.close();
    noInterpreter.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    AgentTerminal second(timers);
    EXPECT_TRUE(second.start(noInterpreter.fileName(), {}, {}, dir.path()));

    AgentTerminal tooLong(timers);
    // /bin/true itself would start, so the length is what fails: Linux takes at most 128 KiB in
    // one argument with 4 KiB pages, and this one has 200,000 characters.
    const auto e2big = tooLong.start(QStringLiteral("/bin/true"), {QString(200000, u'x')}, {}, dir.path());
    ASSERT_TRUE(e2big);
    EXPECT_TRUE(e2big->contains(QStringLiteral("longer than the system allows"))) << e2big->toStdString();
}

TEST_F(AgentTerminalTest, CellsColoursTrailingBlanksAndWideCharacters)
{
    int exits = 0;
    // The doubled backslashes leave the escapes to the shell's printf. The octal bytes are one
    // wide character, 1;31 is bold red, 44 a blue background, and 0 resets both in between.
    auto terminal = run("printf 'ab   \\n\\344\\270\\255x\\n\\033[1;31mR\\033[0m\\033[44mB\\033[0m\\n'", nullptr, &exits);
    ASSERT_TRUE(spinUntil([&] { return exits > 0; }));
    const QStringList screen = terminal->screen();
    // The three blanks after "ab" were printed, but screen() cuts blanks at the end of a row.
    EXPECT_EQ(screen.at(0), QStringLiteral("ab"));
    EXPECT_EQ(screen.at(1), QStringLiteral("\u4E2Dx"));

    const TerminalLine wide = terminal->line(1);
    ASSERT_GE(wide.size(), 2);
    EXPECT_EQ(wide.at(0).text, QStringLiteral("\u4E2D"));
    EXPECT_EQ(wide.at(0).width, 2);
    EXPECT_EQ(wide.at(1).text, QStringLiteral("x")); // the continuation cell is skipped
    EXPECT_EQ(wide.at(1).width, 1);
    // The wide character covers two of the 100 columns with one cell, so the row has 99 cells.
    EXPECT_EQ(wide.size(), AgentTerminal::defaultColumns - 1);

    const TerminalLine coloured = terminal->line(2);
    const TerminalCell red = coloured.at(0);
    EXPECT_EQ(red.text, QStringLiteral("R"));
    EXPECT_TRUE(red.bold);
    EXPECT_FALSE(red.defaultForeground);
    EXPECT_GT((red.foreground >> 16) & 0xFF, 0x80u);
    EXPECT_EQ(red.foreground & 0xFFFF, 0u);
    const TerminalCell blue = coloured.at(1);
    // The reset after R ended bold, so nothing of the first cell's style may carry over.
    EXPECT_FALSE(blue.bold);
    EXPECT_TRUE(blue.defaultForeground);
    EXPECT_FALSE(blue.defaultBackground);
    EXPECT_GT(blue.background & 0xFF, 0x80u);
    const TerminalCell blank = coloured.at(2);
    EXPECT_TRUE(blank.text.isEmpty());
    EXPECT_TRUE(blank.defaultBackground);
    // A blank cell still carries a real colour value, so it can be painted without looking up the
    // default.
    EXPECT_EQ(blank.background, 0x131313u);
}

TEST_F(AgentTerminalTest, RepliesOfTheScreenModelGoBackToTheProgram)
{
    // A status report request is answered by the terminal itself.
    int exits = 0;
    // The request is ESC[5n and the answer ESC[0n, four bytes without a line end. Raw mode lets dd
    // receive them at once, and without echo they are not drawn. od writes the escape character as
    // 033, which gives the text checked below.
    auto terminal = run("stty raw -echo; printf '\\033[5n'; reply=$(dd bs=1 count=4 2>/dev/null | od -An -c | tr -d ' ')\n"
                        "stty sane; printf 'reply:%s\\n' \"$reply\"",
                        nullptr, &exits);
    ASSERT_TRUE(spinUntil([&] { return exits > 0; }));
    EXPECT_TRUE(shows(*terminal, QStringLiteral("reply:033[0n"))) << terminal->screen().join(u'\n').toStdString();
}

TEST_F(AgentTerminalTest, ScrollbackKeepsWhatScrolledOff)
{
    int exits = 0;
    auto terminal = run("i=1; while [ $i -le 50 ]; do echo \"line $i\"; i=$((i+1)); done", nullptr, &exits);
    ASSERT_TRUE(spinUntil([&] { return exits > 0; }));
    const auto &scrollback = terminal->scrollback();
    // 50 lines and the cursor's empty row make 51 rows; with 30 on the screen, 21 have scrolled
    // off.
    ASSERT_GE(scrollback.size(), 21);
    QString first;
    for (const TerminalCell &cell : scrollback.first())
        first += cell.text.isEmpty() ? QStringLiteral(" ") : cell.text;
    EXPECT_EQ(first.trimmed(), QStringLiteral("line 1"));
    EXPECT_EQ(terminal->screen().at(0), QStringLiteral("line %1").arg(scrollback.size() + 1));
}

TEST_F(AgentTerminalTest, ResizeReachesTheProgramAndTheScreen)
{
    int exits = 0;
    auto terminal = run("stty size; read x; stty size", nullptr, &exits);
    ASSERT_TRUE(spinUntil([&] { return shows(*terminal, QStringLiteral("30 100")); }));
    // resize() takes columns before rows, while stty prints rows before columns, so 60 and 10 show
    // up as "10 60".
    terminal->resize(60, 10);
    EXPECT_EQ(terminal->rows(), 10);
    EXPECT_EQ(terminal->columns(), 60);
    EXPECT_EQ(terminal->screen().size(), 10);
    // The script waits in read until now, so its second stty runs after the resize.
    terminal->send("\r");
    ASSERT_TRUE(spinUntil([&] { return exits > 0; }));
    EXPECT_TRUE(shows(*terminal, QStringLiteral("10 60"))) << terminal->screen().join(u'\n').toStdString();
}

TEST_F(AgentTerminalTest, ArrowKeysFollowTheCursorKeyMode)
{
    for (const bool application : {false, true}) {
        int exits = 0;
        // ESC[?1h switches the cursor keys to application mode. "ready" is printed after raw mode
        // is set, so the key cannot arrive too early.
        auto terminal = run(QByteArray(application ? "printf '\\033[?1h'; " : "")
                                + "stty raw -echo; echo ready; k=$(dd bs=1 count=3 2>/dev/null | od -An -tx1)\n"
                                  "stty sane; echo \"keys:$k\"",
                            nullptr, &exits);
        ASSERT_TRUE(spinUntil([&] { return shows(*terminal, QStringLiteral("ready")); }));
        terminal->key(Qt::Key_Up, Qt::NoModifier, QString());
        ASSERT_TRUE(spinUntil([&] { return exits > 0; }));
        // Up is ESC [ A in normal mode and ESC O A in application mode: three bytes each, as many
        // as dd waits for.
        const QString keys = application ? QStringLiteral("keys: 1b 4f 41") : QStringLiteral("keys: 1b 5b 41");
        EXPECT_TRUE(shows(*terminal, keys)) << terminal->screen().join(u'\n').toStdString();
    }
}

TEST_F(AgentTerminalTest, PasteIsBracketedOnlyWhenTheProgramAsks)
{
    for (const bool bracketed : {true, false}) {
        int exits = 0;
        // dd needs the exact count to finish. With marks it is 6 bytes for ESC[200~, 4 for the
        // text and 6 for ESC[201~, together 16; without them just the 4.
        auto terminal = run(QByteArray(bracketed ? "printf '\\033[?2004h'; " : "")
                                + "stty raw -echo; echo ready; k=$(dd bs=1 count=" + (bracketed ? "16" : "4")
                                + " 2>/dev/null | od -An -tx1)\nstty sane; echo \"got:$k\"",
                            nullptr, &exits);
        ASSERT_TRUE(spinUntil([&] { return shows(*terminal, QStringLiteral("ready")); }));
        EXPECT_EQ(terminal->bracketedPaste(), bracketed);
        // The literal is split because c is a hex digit and would otherwise become part of the
        // escape.
        terminal->paste(QStringLiteral("a\nb\x1b" "c"));
        ASSERT_TRUE(spinUntil([&] { return exits > 0; }));
        // Inside the marks a line break is Return; without them a space; the
        // escape character never passes.
        const QString got = bracketed
            ? QStringLiteral("got: 1b 5b 32 30 30 7e 61 0d 62 63 1b 5b 32 30 31 7e")
            : QStringLiteral("got: 61 20 62 63");
        EXPECT_TRUE(shows(*terminal, got)) << terminal->screen().join(u'\n').toStdString();
    }
}

TEST_F(AgentTerminalTest, StopHangsUpThenKillsAProgramThatIgnoresIt)
{
    // Starts at 99 so that the empty value expected below must have come from onExit.
    std::optional<qint32> code = 99;
    int exits = 0;
    auto stubborn = run("trap '' HUP; echo ready; while read x; do :; done", &code, &exits);
    ASSERT_TRUE(spinUntil([&] { return shows(*stubborn, QStringLiteral("ready")); }));
    stubborn->stop();
    // One millisecond before the delay is over the program must still run; the next step makes the
    // kill due.
    timers->advance(AgentTerminal::killDelayMs - 1);
    EXPECT_TRUE(stubborn->isRunning());
    timers->advance(1);
    ASSERT_TRUE(spinUntil([&] { return exits > 0; }));
    EXPECT_EQ(code, std::nullopt); // ended by a signal

    int politeExits = 0;
    auto polite = run("echo ready; while read x; do :; done", nullptr, &politeExits);
    ASSERT_TRUE(spinUntil([&] { return shows(*polite, QStringLiteral("ready")); }));
    polite->stop();
    ASSERT_TRUE(spinUntil([&] { return politeExits > 0; }));
    timers->advance(AgentTerminal::killDelayMs); // the kill finds nothing to do
    EXPECT_EQ(politeExits, 1);
}

// The manual clock is not moved here, so the wait of 200 ms is endAll's own. Both programs are
// over when it returns, without any spinning: the polite one through the hang-up, the stubborn one
// through the kill.
TEST_F(AgentTerminalTest, EndAllKillsWhatOutlivesTheGrace)
{
    auto stubborn = run("trap '' HUP; echo ready; while read x; do :; done");
    auto polite = run("echo ready; while read x; do :; done");
    ASSERT_TRUE(spinUntil([&] { return shows(*stubborn, QStringLiteral("ready")) && shows(*polite, QStringLiteral("ready")); }));
    const qint32 pid = stubborn->pid();
    AgentTerminal::endAll({stubborn.get(), polite.get()}, 200);
    EXPECT_FALSE(stubborn->isRunning());
    EXPECT_FALSE(polite->isRunning());
    EXPECT_NE(::kill(pid, 0), 0); // reaped: the id names nothing any more
}
