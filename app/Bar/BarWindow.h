#pragma once
// The edge bar on screen: one floating panel on the chosen edge of the
// primary screen, sized by the layout, folded to its tab until the pointer
// comes near. The pointer is polled 30 times a second only while it is
// within reach or the bar is expanded; folded and far, every 250 ms.

#include "Bar/BarModel.h"
#include "Bar/BarPointer.h"

#include <QtCore/QObject>
#include <QtCore/QRectF>
#include <QtCore/QVariantList>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QQuickView;
class QTimer;

class BarWindow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(QRectF tabRect READ tabRect NOTIFY changed)
    Q_PROPERTY(QRectF columnRect READ columnRect NOTIFY changed)
    Q_PROPERTY(bool expanded READ expanded NOTIFY changed)
    Q_PROPERTY(int badge READ badge NOTIFY changed)
    Q_PROPERTY(QVariantList restDotCenters READ restDotCenters NOTIFY changed)
    Q_PROPERTY(QVariantList restDotColors READ restDotColors NOTIFY changed)
    Q_PROPERTY(QColor surfaceColor READ surfaceColor CONSTANT)
public:
    static constexpr int fastPollMs = 33;
    static constexpr int slowPollMs = 250;
    // Within this distance of the tab the poll runs fast.
    static constexpr double reach = 120;

    explicit BarWindow(QObject *parent = nullptr);
    ~BarWindow() override;

    BarModel &model() { return m_model; }
    // Shows the bar on an edge of the primary screen.
    void show(NotchEdge edge);
    void hide();
    // Opens the bar until `until`, whatever the pointer does; it folds on
    // the first away poll after that.
    void peek(const QDateTime &until);
    // One poll with the pointer where it is now (tests call it directly).
    void poll(const QPointF &pointer, const QDateTime &now);

    QRectF tabRect() const { return m_model.layout().tab(); }
    QRectF columnRect() const { return m_model.layout().column(); }
    bool expanded() const { return m_model.expanded; }
    int badge() const { return m_model.badge; }
    QVariantList restDotCenters() const;
    QVariantList restDotColors() const;
    QColor surfaceColor() const { return BarTone::surface(); }
    QQuickView *view() const { return m_view.get(); }
    int pollInterval() const;

Q_SIGNALS:
    void changed();

private:
    void place();
    void updateInputRegion();
    void schedulePoll();

    BarModel m_model;
    std::unique_ptr<QQuickView> m_view;
    QTimer *m_poll = nullptr;
    std::optional<QDateTime> m_awaySince;
    std::optional<QDateTime> m_peekUntil;
    bool m_firstFrame = false;
    QRect m_placed;
};
