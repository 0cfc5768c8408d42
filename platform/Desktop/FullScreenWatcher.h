#pragma once
// Whether another application's window fills a screen, as a video player or
// a presentation does: the window the window manager calls active
// (_NET_ACTIVE_WINDOW on the root window) either asks to be shown full
// screen (_NET_WM_STATE_FULLSCREEN) over that screen, or its frame covers
// the whole screen. Windows of this process never count.
//
// The watcher has its own X connection, as PointerMotionWatch has, so the
// events it selects (property changes on the root window and on the active
// window) leave the application's own connection alone. `changed` tells
// when the active window or its state changed; each answer is read afresh.
// Unavailable without an X display; every answer is then false.

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QRect>

#include <optional>

class QSocketNotifier;

class FullScreenWatcher : public QObject {
    Q_OBJECT
public:
    explicit FullScreenWatcher(QObject *parent = nullptr);
    ~FullScreenWatcher() override;

    bool available() const { return m_x != nullptr; }

    // The active window as the window manager reports it.
    struct Window {
        quint32 id = 0;
        QRect frame;            // desktop coordinates (top-left origin)
        bool fullScreen = false; // _NET_WM_STATE_FULLSCREEN is set
        qint64 pid = 0;          // _NET_WM_PID, 0 when unknown
    };
    std::optional<Window> activeWindow() const;

    // Whether a window of another process fills `screen` (desktop
    // coordinates): full screen with its middle on that screen, or its frame
    // within 4 pixels of the screen on every side.
    static bool fills(const Window &window, const QRect &screen, qint64 ownPid, const QList<quint32> &ownWindows = {});
    // The same for the active window now.
    bool fullScreenOn(const QRect &screen) const;

Q_SIGNALS:
    void changed();

private:
    void drain();
    void follow(quint32 window);

    struct X;
    X *m_x = nullptr;
    QSocketNotifier *m_notifier = nullptr;
};
