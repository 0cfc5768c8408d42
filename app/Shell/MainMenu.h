#pragma once
// The application's main menu. Linux has no menu bar shared by every window,
// so its commands are keys of each window instead: Ctrl+W closes the window
// that has the keyboard, Ctrl+Q quits through the one quit path. Undo, redo,
// cut, copy, paste and select all are the text controls' own keys (Ctrl+Z,
// Ctrl+Shift+Z, Ctrl+X, Ctrl+C, Ctrl+V, Ctrl+A) and stay theirs. A control
// that claims a key for itself (the agent terminal, where Ctrl+W erases a
// word) keeps it: it is asked first, as for any shortcut.

#include <QtCore/QObject>

#include <functional>

class MainMenu : public QObject {
    Q_OBJECT
public:
    // Watches the keys of every window of the application from now on.
    explicit MainMenu(std::function<void()> quit, QObject *parent = nullptr);
    ~MainMenu() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_quit;
};
