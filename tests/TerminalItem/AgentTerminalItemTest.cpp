// The terminal item in a window on the test display, with a script as the
// agent: the terminal takes the item's size in cells, keys reach the program
// as a terminal sends them, a mouse drag selects the screen's text, and the
// scrollback is reached by scrolling.

#include "Agents/AgentTerminalItem.h"
#include "Agents/Hub/AgentTerminal.h"
#include "Agents/Hub/AgentTimers.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

bool spinUntil(const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(15000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

class AgentTerminalItemTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QQuickWindow window;
    AgentTerminalItem *item = nullptr;
    std::unique_ptr<AgentTerminal> terminal = std::make_unique<AgentTerminal>(AgentTimers::real());

    void SetUp() override
    {
        window.resize(420, 210);
        item = new AgentTerminalItem(window.contentItem());
        item->setSize(QSizeF(420, 210));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void start(const QByteArray &body)
    {
        const QString path = dir.filePath(QStringLiteral("agent"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        item->setTerminal(terminal.get());
        ASSERT_FALSE(terminal->start(path, {}, {QStringLiteral("TERM=xterm-256color"), QStringLiteral("PATH=/usr/bin:/bin")},
                                     dir.path()));
    }

    bool shows(const QString &text) const { return terminal->screen().join(u'\n').contains(text); }
};

} // namespace

TEST_F(AgentTerminalItemTest, TerminalTakesTheItemsSizeInCells)
{
    start("stty size; read x; stty size; read x");
    const QSizeF cell = item->cellSize();
    ASSERT_GT(cell.width(), 0);
    EXPECT_EQ(terminal->columns(), int(420 / cell.width()));
    EXPECT_EQ(terminal->rows(), int(210 / cell.height()));
    ASSERT_TRUE(spinUntil([&] { return shows(QStringLiteral("%1 %2").arg(terminal->rows()).arg(terminal->columns())); }));

    item->setSize(QSizeF(300, 120));
    EXPECT_EQ(terminal->columns(), int(300 / cell.width()));
    EXPECT_EQ(terminal->rows(), int(120 / cell.height()));
    item->forceActiveFocus();
    QTest::keyClick(&window, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return shows(QStringLiteral("%1 %2").arg(terminal->rows()).arg(terminal->columns())); }))
        << terminal->screen().join(u'\n').toStdString();
}

TEST_F(AgentTerminalItemTest, KeysReachTheProgramAsATerminalSendsThem)
{
    start("printf '\\033[?1h'; stty raw -echo; echo ready; k=$(dd bs=1 count=5 2>/dev/null | od -An -tx1)\n"
          "stty sane; echo \"keys:$k\"; read x");
    ASSERT_TRUE(spinUntil([&] { return shows(QStringLiteral("ready")); }));
    item->forceActiveFocus();
    ASSERT_TRUE(item->hasActiveFocus());
    QTest::keyClick(&window, Qt::Key_Up);           // cursor-key mode: ESC O A
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier); // 03
    QTest::keyClick(&window, Qt::Key_A);             // 61
    ASSERT_TRUE(spinUntil([&] { return shows(QStringLiteral("keys:")); }));
    EXPECT_TRUE(shows(QStringLiteral("keys: 1b 4f 41 03 61"))) << terminal->screen().join(u'\n').toStdString();
}

TEST_F(AgentTerminalItemTest, DragSelectsTextAndTheWheelScrollsBack)
{
    start("i=1; while [ $i -le 40 ]; do echo \"line $i\"; i=$((i+1)); done; read x");
    ASSERT_TRUE(spinUntil([&] { return shows(QStringLiteral("line 40")); }));
    const int back = int(terminal->scrollback().size());
    ASSERT_GT(back, 0);
    const QSizeF cell = item->cellSize();
    // The top row shows the first line after the scrollback.
    const QPoint from(1, int(cell.height() / 2));
    const QPoint to(int(cell.width() * 7), int(cell.height() * 1.5));
    QTest::mousePress(&window, Qt::LeftButton, {}, from);
    QTest::mouseMove(&window, to);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, to);
    EXPECT_EQ(item->selectedText(),
              QStringLiteral("line %1\n").arg(back + 1) + QStringLiteral("line %1").arg(back + 2).left(7));

    item->setScrollOffset(1000);
    EXPECT_EQ(item->scrollOffset(), back);
    QTest::keyClick(&window, Qt::Key_Return); // typing goes back to the live screen
    EXPECT_EQ(item->scrollOffset(), 0);
}
