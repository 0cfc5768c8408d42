/*
 * Keeps one process-wide dark flag and a list of the live objects; a changed flag emits
 * darkChanged on each of them, so bindings in every engine read it again.
 */
#include "Theme/DesktopLook.h"

#include <QtCore/QList>

namespace {
bool current = true;
// One instance per QML engine, all on the main thread.
QList<DesktopLook *> &instances()
{
    static QList<DesktopLook *> list;
    return list;
}
} // namespace

DesktopLook::DesktopLook(QObject *parent)
    : QObject(parent)
{
    instances().append(this);
}

DesktopLook::~DesktopLook()
{
    instances().removeOne(this);
}

bool DesktopLook::desktopDark()
{
    return current;
}

void DesktopLook::setDesktopDark(bool dark)
{
    if (dark == current)
        return;
    current = dark;
    for (DesktopLook *look : instances())
        Q_EMIT look->darkChanged();
}

#include "moc_DesktopLook.cpp"
