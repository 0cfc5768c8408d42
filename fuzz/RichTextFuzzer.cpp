// An item's HTML body as a service may send it: sanitised, then laid out by
// Qt's own reader at a card's width. The sanitised text must build no more
// than the caps let through, and no input may take long to lay out: Qt's
// layout time grows steeply with what it builds (nested tables grow it
// exponentially), so a slow input is a fault of the caps.
#include "FuzzInput.h"
#include "Items/RichTextDocument.h"

#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QGuiApplication>
#include <QtGui/QTextDocument>
#include <QtGui/QTextFrame>
#include <QtGui/QTextTable>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// Generous: the sanitised body lays out in well under 100 ms without the
// sanitizers, and they slow layout several times over. Counted in this
// thread's processor time, so a busy machine never makes an input look slow
// (with the sanitizers, a body of the most lines the caps let through took
// 4.7 s by the clock on a machine at load 35, and about 1 s run alone).
constexpr qint64 layoutLimitMs = 2000;

qint64 threadMilliseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// How deep tables sit (other frames do not count).
int tableDepth(QTextFrame *frame)
{
    int deepest = 0;
    for (QTextFrame *child : frame->childFrames())
        deepest = std::max(deepest, tableDepth(child) + (qobject_cast<QTextTable *>(child) ? 1 : 0));
    return deepest;
}

} // namespace

// The font libraries keep their caches to the end of the process, and the
// application here is never destroyed: not leaks of the code under test.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libfreetype.so\nleak:libQt6Gui.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Layout needs fonts, and so an application; the replay program has one.
    if (!QGuiApplication::instance()) {
        static int argc = 1;
        static char name[] = "fuzz_RichText";
        static char *argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static QGuiApplication application(argc, argv);
    }
    const bool images = size > 0 && (data[0] & 1);
    const QString html = FuzzInput::text(data, size);
    const std::optional<QUrl> site = QUrl(QStringLiteral("https://example.com/"));
    const qint64 started = threadMilliseconds();
    QTextDocument document;
    const QString sanitised = RichTextDocument::document(html, site, images);
    document.setHtml(sanitised);
    document.setTextWidth(560);
    const QSizeF laidOut = document.documentLayout()->documentSize();
    const qint64 took = threadMilliseconds() - started;
    // Tables (each a frame) never sit deeper than the cap, and the blocks
    // stay within the cap on lines (and the few each table cell adds).
    const int depth = tableDepth(document.rootFrame());
    if (took > layoutLimitMs || depth > 3 || document.blockCount() > 5000 || laidOut.height() < 0) {
        std::fprintf(stderr, "rich text: %lld ms of processor time, tables %d deep, %d blocks, from:\n%s\n",
                     static_cast<long long>(took), depth, document.blockCount(), qUtf8Printable(sanitised));
        std::abort();
    }
    return 0;
}
