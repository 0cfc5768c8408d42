#include "Shell/MainMenu.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QWindow>

MainMenu::MainMenu(std::function<void()> quit, QObject *parent)
    : QObject(parent), m_quit(std::move(quit))
{
    // An application-wide filter rather than a shortcut per window: windows
    // of Qt Quick in a widgets application do not match window shortcuts, and
    // every window, whoever made it, gets the keys.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

MainMenu::~MainMenu()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool MainMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *window = qobject_cast<QWindow *>(watched);
    if (!window)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const QKeyCombination combination = key->keyCombination();
    const bool close = combination == QKeyCombination(Qt::ControlModifier, Qt::Key_W);
    const bool quit = combination == QKeyCombination(Qt::ControlModifier, Qt::Key_Q);
    // Panels that never take the keyboard (the bar's tab, the island) have
    // nothing to close by key.
    if ((!close && !quit) || window->flags().testFlag(Qt::WindowDoesNotAcceptFocus))
        return false;
    if (QObject *focus = window->focusObject(); focus && focus != window) {
        QKeyEvent claim(QEvent::ShortcutOverride, key->key(), key->modifiers(), key->text());
        claim.ignore();
        QCoreApplication::sendEvent(focus, &claim);
        if (claim.isAccepted())
            return false;
    }
    if (close)
        window->close();
    else if (m_quit)
        m_quit();
    return true;
}

#include "moc_MainMenu.cpp"
