#pragma once
// Finding a shown item by its name and clicking it through the X server, as
// the agent views' window tests drive their windows.

#include "TestSupport/TestSupport.h"

#include <QtQuick/QQuickItem>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace WindowDriving {

// The first visible item of that name, depth first.
inline QQuickItem *findItem(QQuickItem *from, const QString &name)
{
    if (from->objectName() == name && from->isVisible())
        return from;
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// Moves the pointer to the item's centre and clicks there.
inline void clickOn(QQuickItem *target)
{
    ASSERT_NE(target, nullptr);
    QTest::qWait(250);
    const QPoint at = target->mapToGlobal(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    TestSupport::runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                                     QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

} // namespace WindowDriving
