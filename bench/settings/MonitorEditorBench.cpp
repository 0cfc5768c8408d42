// The monitor editor's page on a SQL monitor (the view model, the SQL body
// with its code editor, the tables line, the footer's problem) against a bare
// QPlainTextEdit in the same process: opening a monitor of 1,000 and 10,000
// SQL lines, and one keystroke in it (in a burst of typing, and followed by
// the pause after which the page hears of the new text). Each step lays out and paints what a
// 900 by 1000 window shows. Each side says what it typed into how many lines
// and how long its text grew; it fails when the page does not load or either
// side's text did not take every keystroke. The repetitions of the sides
// run interleaved in random order (unless asked otherwise), so both meet the
// same load on the machine.
//
//     MonitorEditorBench [--benchmark_filter=...] [--benchmark_repetitions=5]
#include "Settings/Editor/EditorDelays.h"
#include "Settings/Editor/MonitorEditorModel.h"
#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "Registry/BuildProviders.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QThreadPool>
#include <QtGui/QImage>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPlainTextEdit>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

Q_IMPORT_QML_PLUGIN(QuenlarkSettingsPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkItemsPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkThemePlugin)

namespace {

QString sqlLines(int count, const QString &word)
{
    QStringList list;
    list << QStringLiteral("SELECT id, total");
    list << QStringLiteral("FROM orders");
    for (int i = 2; i < count; ++i)
        list << QStringLiteral("  OR id = %1 AND note <> '%2'").arg(i).arg(word);
    list[2].replace(QStringLiteral("  OR"), QStringLiteral("WHERE"));
    return list.join(QLatin1Char('\n'));
}

MonitorEditorServices benchServices(std::shared_ptr<ManualEditorDelays> delays)
{
    static QTemporaryDir home;
    static const ConnectorRegistry registry = [] {
        ProviderServices provided{LocalConnectorStore(home.filePath(QStringLiteral("connectors.json")),
                                                      std::make_shared<MemorySecretStore>()),
                                  nullptr, nullptr, nullptr, nullptr, nullptr};
        return ConnectorProviders::registry(provided);
    }();
    MonitorEditorServices services;
    services.registry = [] { return registry; };
    services.delays = std::move(delays);
    return services;
}

// What a side did: the keys it took and the lines and characters its text
// holds after them.
void typed(benchmark::State &state, const QString &text)
{
    state.SetLabel(QStringLiteral("%1 keys typed; %2 lines, %3 characters")
                       .arg(state.iterations())
                       .arg(text.count(QLatin1Char('\n')) + 1)
                       .arg(text.size())
                       .toStdString());
}

struct Page {
    QQmlEngine engine;
    QQuickWindow window;
    std::shared_ptr<ManualEditorDelays> delays = std::make_shared<ManualEditorDelays>(QDateTime::currentDateTimeUtc());
    MonitorEditorModel model{benchServices(delays)};
    QQuickItem *page = nullptr;
    QQuickItem *edit = nullptr;

    bool open(const QString &sql)
    {
        if (!model.openNew(QStringLiteral("postgres.custom-sql"), QString(), sql))
            return false;
        model.header()->setTitle(QStringLiteral("Bench"));
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quenlark.Settings\nMonitorEditorPage {}\n", QUrl());
        page = qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&model)}}));
        if (!page) {
            std::fprintf(stderr, "the editor page did not load: %s\n", qPrintable(component.errorString()));
            return false;
        }
        page->setParentItem(window.contentItem());
        window.resize(900, 1000);
        page->setSize(QSizeF(900, 1000));
        settle();
        // What opening asked of the editor's pool (the tables line, the cost)
        // is opening's, not the first keystrokes'.
        finishPoolWork();
        edit = find(page);
        return edit && edit->property("text").toString() == sql;
    }
    static QQuickItem *find(QQuickItem *from)
    {
        if (from->objectName() == QLatin1String("queryEditor"))
            return qvariant_cast<QQuickItem *>(from->property("editor"));
        for (QQuickItem *child : from->childItems())
            if (QQuickItem *found = find(child))
                return found;
        return nullptr;
    }
    void settle()
    {
        QCoreApplication::processEvents();
        window.grabWindow();
    }
    void finishPoolWork()
    {
        MonitorEditorModel::pool().waitForDone();
        settle();
    }
    // Work a side left running would count for whichever runs next.
    ~Page()
    {
        MonitorEditorModel::pool().waitForDone();
        delete page;
    }
};

void editorOpen(benchmark::State &state)
{
    int round = 0;
    for (auto _ : state) {
        Page page;
        if (!page.open(sqlLines(int(state.range(0)), QString::number(round++)))) {
            state.SkipWithError("the editor page did not load");
            return;
        }
    }
}

void editorKeystroke(benchmark::State &state)
{
    Page page;
    if (!page.open(sqlLines(int(state.range(0)), QStringLiteral("a")))) {
        state.SkipWithError("the editor page did not load");
        return;
    }
    const qsizetype before = page.model.queryText().size();
    // Typing at ten keys a second: each key comes before the pause after
    // which the page hears what the text changed.
    for (auto _ : state) {
        QMetaObject::invokeMethod(page.edit, "insert", Q_ARG(int, 10), Q_ARG(QString, QStringLiteral("x")));
        page.delays->advance(100);
        page.settle();
    }
    if (page.model.queryText().size() != before + qsizetype(state.iterations()))
        state.SkipWithError("the keystrokes did not reach the monitor's query");
    typed(state, page.model.queryText());
}

// A keystroke and then the pause: the footer's problem, the tables line and
// every card hear of the new text once.
void editorKeystrokeThenPause(benchmark::State &state)
{
    Page page;
    if (!page.open(sqlLines(int(state.range(0)), QStringLiteral("a")))) {
        state.SkipWithError("the editor page did not load");
        return;
    }
    int published = 0;
    QObject::connect(&page.model, &MonitorEditorModel::changed, [&published] { ++published; });
    for (auto _ : state) {
        QMetaObject::invokeMethod(page.edit, "insert", Q_ARG(int, 10), Q_ARG(QString, QStringLiteral("x")));
        page.delays->advance(MonitorEditorModel::typingPauseMs);
        page.settle();
    }
    typed(state, page.model.queryText());
    if (published < int(state.iterations())) {
        std::fprintf(stderr, "heard %d times after %d pauses\n", published, int(state.iterations()));
        state.SkipWithError("the page did not hear of the typed text after each pause");
    }
}

struct Plain {
    QPlainTextEdit edit;
    QImage canvas{900, 1000, QImage::Format_ARGB32_Premultiplied};
    Plain() { edit.resize(900, 1000); }
    void settle()
    {
        QCoreApplication::processEvents();
        edit.render(&canvas);
    }
};

void plainOpen(benchmark::State &state)
{
    int round = 0;
    for (auto _ : state) {
        Plain plain;
        plain.edit.setPlainText(sqlLines(int(state.range(0)), QString::number(round++)));
        plain.settle();
    }
}

void plainKeystroke(benchmark::State &state)
{
    Plain plain;
    plain.edit.setPlainText(sqlLines(int(state.range(0)), QStringLiteral("a")));
    plain.settle();
    QTextCursor cursor = plain.edit.textCursor();
    cursor.setPosition(10);
    const int before = plain.edit.document()->characterCount();
    for (auto _ : state) {
        cursor.insertText(QStringLiteral("x"));
        plain.settle();
    }
    const QString text = plain.edit.toPlainText();
    if (plain.edit.document()->characterCount() != before + int(state.iterations()))
        state.SkipWithError("the keystrokes did not reach the editor's text");
    typed(state, text);
}

} // namespace

// CPU time is the whole process's: what the editor's pool or Qt's own
// threads do for a step counts for the side that asked for it.
BENCHMARK(editorOpen)->Arg(1000)->Arg(10000)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(plainOpen)->Arg(1000)->Arg(10000)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(editorKeystroke)->Arg(1000)->Arg(10000)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(editorKeystrokeThenPause)->Arg(1000)->Arg(10000)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(plainKeystroke)->Arg(1000)->Arg(10000)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    {
        // A page that does not load is a failure, not a fast run.
        Page check;
        if (!check.open(sqlLines(1000, QStringLiteral("a")))) {
            std::fprintf(stderr, "MonitorEditorBench: the editor page did not load\n");
            return 1;
        }
    }
    std::vector<char *> arguments(argv, argv + argc);
    static char interleaved[] = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(argv + 1, argv + argc, [](const char *argument) {
            return std::string_view(argument).starts_with("--benchmark_enable_random_interleaving");
        }))
        arguments.insert(arguments.begin() + 1, interleaved);
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
