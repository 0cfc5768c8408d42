#pragma once
// Tells when the pointer moves anywhere on the X display, so that a window
// which cares about the pointer only now and then can sleep while it is
// still instead of polling its position. Its own X connection selects
// XInput 2 raw motion, raw button presses and motion on the root window (the
// application's connection and its own input selections stay untouched); the
// events are only drained, and each batch read from the socket is one
// `moved` signal.
//
// Raw events come from input devices, real or XTest's (remote desktops,
// `xdotool mousemove_relative`). A program that warps the pointer
// (XWarpPointer, as `xdotool mousemove` does) makes none; the root window's
// own motion reports a warp only when the pointer lands where no window
// takes motion (the bare desktop). So whoever relies on this watch still
// looks at the pointer now and then. A button press is watched as well, so
// a click after a warp is seen.
//
// Unavailable without an X display, in a Wayland session (an X client there
// sees the pointer only over X windows) and on a server without XInput 2;
// the caller then polls.

#include <QtCore/QObject>

class QSocketNotifier;

class PointerMotionWatch : public QObject {
    Q_OBJECT
public:
    explicit PointerMotionWatch(QObject *parent = nullptr);
    ~PointerMotionWatch() override;

    bool available() const { return m_x != nullptr; }
    // Motion is selected only while watching: a moving pointer costs
    // nothing at other times. Starting waits until the server has taken the
    // selection, so motion after this call returns is never missed.
    void setWatching(bool watching);
    bool watching() const { return m_watching; }

Q_SIGNALS:
    // The pointer moved or a button was pressed (one signal for every batch
    // of events).
    void moved();

private:
    void drain();
    void select(bool on, bool wait);
    void lost();

    struct X;
    X *m_x = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    bool m_watching = false;
};
