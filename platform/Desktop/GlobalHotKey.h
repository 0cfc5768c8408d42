#pragma once
// A key combination that reaches this application from any window: an X11
// passive grab on the root window. Caps Lock and Num Lock change the
// modifier state the X server matches, so each of the four lock variants is
// grabbed; a keyboard mapping change (MappingNotify) grabs anew, as the key
// code of the letter may have moved. A BadAccess answer means another
// client holds the combination.

#include <QtCore/QAbstractNativeEventFilter>
#include <QtCore/QObject>

#include <cstdint>
#include <functional>

class GlobalHotKey : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    enum class State { grabbed, taken, unavailable };

    // `keysym` an X keysym (such as XK_i), `modifiers` an X modifier mask
    // (such as ControlMask | Mod1Mask).
    GlobalHotKey(std::uint32_t keysym, std::uint16_t modifiers, std::function<void()> action, QObject *parent = nullptr);
    ~GlobalHotKey() override;

    // Grabs the key; unavailable when this is not an X11 session.
    State grab();
    State state() const { return m_state; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    State grabNow();
    void ungrab();

    std::uint32_t m_keysym;
    std::uint16_t m_modifiers;
    std::function<void()> m_action;
    State m_state = State::unavailable;
    struct X;
    X *m_x = nullptr;
};
