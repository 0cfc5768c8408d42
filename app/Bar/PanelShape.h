#pragma once
// A floating window's drawn shape, for its QML: without a compositor the X
// server shows the window's transparent pixels black, so the window is cut
// to the rounded rectangle it draws (window coordinates); with one it keeps
// its rectangle and its transparency.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtGui/QWindow>
#include <QtQml/qqmlregistration.h>

class PanelShape : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QWindow *target READ target WRITE setTarget NOTIFY changed)
    Q_PROPERTY(QRectF rect READ rect WRITE setRect NOTIFY changed)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY changed)
public:
    using QObject::QObject;
    // The window cut.
    QWindow *target() const { return m_window; }
    void setTarget(QWindow *window);
    QRectF rect() const { return m_rect; }
    void setRect(const QRectF &rect);
    double radius() const { return m_radius; }
    void setRadius(double radius);

Q_SIGNALS:
    void changed();

private:
    void apply();
    QPointer<QWindow> m_window;
    QRectF m_rect;
    double m_radius = 0;
};
