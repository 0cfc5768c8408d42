// The main menu's keys on any window of the application, and a control that
// claims one of them for itself.

#include "Shell/MainMenu.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QWindow>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <gtest/gtest.h>

namespace {

// Stands for the agent terminal: it wants Ctrl+W for itself.
class ClaimingItem : public QQuickItem {
public:
    int pressed = 0;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        return QQuickItem::event(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        ++pressed;
        event->accept();
    }
};

void press(QWindow &window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(&window, &event);
}

} // namespace

TEST(MainMenu, CtrlWClosesCtrlQQuitsAndAClaimingControlKeepsItsKey)
{
    int quits = 0;
    MainMenu menu([&] { ++quits; });

    QWindow plain;
    plain.show();
    press(plain, Qt::Key_Q);
    EXPECT_EQ(quits, 1);
    press(plain, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(plain.isVisible());
    press(plain, Qt::Key_W);
    EXPECT_FALSE(plain.isVisible());

    QWindow panel;
    panel.setFlag(Qt::WindowDoesNotAcceptFocus);
    panel.show();
    press(panel, Qt::Key_W);
    EXPECT_TRUE(panel.isVisible());

    QQuickWindow quick;
    auto *terminal = new ClaimingItem;
    terminal->setParentItem(quick.contentItem());
    terminal->forceActiveFocus();
    quick.show();
    ASSERT_EQ(quick.focusObject(), terminal);
    press(quick, Qt::Key_W);
    EXPECT_TRUE(quick.isVisible());
    EXPECT_EQ(terminal->pressed, 1);
    EXPECT_EQ(quits, 1);
}
