#pragma once
// The desktop's light or dark appearance for QML, as DesktopLook.dark. The
// application's start-up hands in what the desktop says, and again each time
// it changes; every window's engine sees the change. Island.dark follows it in
// the windows that take the desktop's appearance (Island.followsDesktop).

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

class DesktopLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
public:
    explicit DesktopLook(QObject *parent = nullptr);
    ~DesktopLook() override;

    bool dark() const { return desktopDark(); }

    // What the desktop asks for; dark until told otherwise.
    static bool desktopDark();
    static void setDesktopDark(bool dark);

Q_SIGNALS:
    void darkChanged();
};
