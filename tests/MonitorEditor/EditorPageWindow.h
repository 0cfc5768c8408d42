#pragma once
// The editor page over a model in its own offscreen window, for the page
// tests of the field forms: each test file adds the clicks, picks and keys
// its forms need on top of it.
#include "Settings/Editor/MonitorEditorModel.h"

#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <memory>

namespace EditorPageWindow {

// The first shown item of that object name under `from`, itself included.
QQuickItem *findShown(QQuickItem *from, const QString &name);
// Lets the event loop run for a while (bindings, loaders, layouts).
void settle(int ms = 150);

struct Page {
    explicit Page(MonitorEditorModel &model);
    QQuickItem *find(const QString &name) const { return page ? findShown(page, name) : nullptr; }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QObject> made;
    QQuickItem *page = nullptr;
};

} // namespace EditorPageWindow
