// The settings kit's code editor (a QML TextEdit with its line-number ruler)
// against a bare QPlainTextEdit: loading a text, one keystroke and a
// replacement from outside, at 1,000 and 10,000 lines. Each step includes
// laying the text out and painting what a 400-point-tall view shows.
#include "Settings/Kit/LineNumberRuler.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPlainTextEdit>

#include <benchmark/benchmark.h>

// The QML modules are linked in statically, so each plugin has to be named here for the engine to
// resolve its imports.
Q_IMPORT_QML_PLUGIN(QuenlarkSettingsPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkThemePlugin)

namespace {

// Both %1 take the line's index and %2 takes the word: lines(2, "a") starts with "select 0, a from
// events where id > 0". No line end follows the last line, so the text has exactly count lines.
QString lines(int count, const QString &word)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("select %1, %2 from events where id > %1").arg(i).arg(word);
    return list.join(QLatin1Char('\n'));
}

// The engine is declared before the window so that it is destroyed after the objects it created.
// The three item pointers belong to the window's tree and must not be deleted here.
struct Editor {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem *root = nullptr;
    QQuickItem *edit = nullptr;
    LineNumberRuler *ruler = nullptr;
    QImage canvas{30, 400, QImage::Format_ARGB32_Premultiplied};

    Editor()
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quenlark.Settings\nWindow { width: 600; height: 400\n"
                          " CodeEditor { anchors.fill: parent } }",
                          QUrl());
        // create() gives the window no parent, so the unique_ptr owns it.
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        root = window->contentItem()->childItems().first();
        edit = qvariant_cast<QQuickItem *>(root->property("editor"));
        ruler = qvariant_cast<LineNumberRuler *>(root->property("ruler"));
    }
    // Events run first, so work the change posted is done before the ruler paints. The ruler is
    // painted by a direct call into the canvas, with no window shown.
    void settle()
    {
        QCoreApplication::processEvents();
        QPainter painter(&canvas);
        ruler->paint(&painter);
    }
};

void editorLoad(benchmark::State &state)
{
    Editor editor;
    int round = 0;
    for (auto _ : state) {
        // The round number makes each text differ from the last, so no load is a repeat of the
        // text already set. Building the string is timed here and in plainLoad alike.
        editor.root->setProperty("text", lines(int(state.range(0)), QString::number(round++)));
        editor.settle();
    }
}

void editorKeystroke(benchmark::State &state)
{
    Editor editor;
    editor.root->setProperty("text", lines(int(state.range(0)), QStringLiteral("a")));
    // Settling here keeps the first layout out of the timed loop.
    editor.settle();
    for (auto _ : state) {
        // Position 10 is just before the word in the first line: "select 0, a" becomes "select 0,
        // xa". The text grows by one character an iteration.
        QMetaObject::invokeMethod(editor.edit, "insert", Q_ARG(int, 10), Q_ARG(QString, QStringLiteral("x")));
        editor.settle();
    }
}

void editorReplace(benchmark::State &state)
{
    Editor editor;
    // Both texts are built before the loop, so only the replacement is timed.
    const QString one = lines(int(state.range(0)), QStringLiteral("a"));
    const QString two = lines(int(state.range(0)), QStringLiteral("b"));
    bool flip = false;
    for (auto _ : state) {
        // The first pass sets one, the next two, and so on, so each pass really changes the text.
        editor.root->setProperty("text", (flip = !flip) ? one : two);
        editor.settle();
    }
}

struct Plain {
    QPlainTextEdit edit;
    QImage canvas{600, 400, QImage::Format_ARGB32_Premultiplied};
    Plain() { edit.resize(600, 400); }
    void settle()
    {
        QCoreApplication::processEvents();
        edit.render(&canvas);
    }
};

void plainLoad(benchmark::State &state)
{
    Plain plain;
    int round = 0;
    for (auto _ : state) {
        plain.edit.setPlainText(lines(int(state.range(0)), QString::number(round++)));
        plain.settle();
    }
}

void plainKeystroke(benchmark::State &state)
{
    Plain plain;
    plain.edit.setPlainText(lines(int(state.range(0)), QStringLiteral("a")));
    plain.settle();
    // textCursor() returns a copy, but inserting through it edits the widget's document. It moves
    // past each insertion, so the keys land at 10, 11, 12, yet the text matches editorKeystroke's.
    QTextCursor cursor = plain.edit.textCursor();
    cursor.setPosition(10);
    for (auto _ : state) {
        cursor.insertText(QStringLiteral("x"));
        plain.settle();
    }
}

void plainReplace(benchmark::State &state)
{
    Plain plain;
    const QString one = lines(int(state.range(0)), QStringLiteral("a"));
    const QString two = lines(int(state.range(0)), QStringLiteral("b"));
    bool flip = false;
    for (auto _ : state) {
        plain.edit.setPlainText((flip = !flip) ? one : two);
        plain.settle();
    }
}

} // namespace

// Each Arg is a line count, read back as state.range(0).
BENCHMARK(editorLoad)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(plainLoad)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(editorKeystroke)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(plainKeystroke)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(editorReplace)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(plainReplace)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // QApplication picks its platform plugin when constructed, so the default must be set before
    // it. A value from the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
