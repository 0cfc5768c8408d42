// The symbol table: every drawing renders, in the colour asked for and at the
// size asked for; unknown names draw nothing; and every symbol name the
// application's sources hand to a symbol resolves to a drawing.
#include "Symbols/Symbols.h"

#include "TestSupport/TestSupport.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <gtest/gtest.h>

#include <functional>

namespace {

// How much ink (the sum of coverage, in pixels), and whether every inked
// pixel is the colour asked for.
struct Ink {
    double pixels = 0;
    bool tinted = true;
};

Ink inkOf(const QImage &image, const QColor &color)
{
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(qUnpremultiply(image.pixel(x, y)));
            ink.pixels += c.alphaF();
            if (c.alpha() < 128)
                continue;
            if (qAbs(c.red() - color.red()) > 2 || qAbs(c.green() - color.green()) > 2 || qAbs(c.blue() - color.blue()) > 2)
                ink.tinted = false;
        }
    return ink;
}

TEST(Symbols, EveryDrawingRendersInItsColourAtOneAndTwoTimes)
{
    const QStringList names = Symbols::names();
    ASSERT_GE(names.size(), 60);
    const QColor orange(255, 149, 0);
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QImage one = Symbols::image(name, 16, orange);
        const QImage two = Symbols::image(name, 32, orange);
        ASSERT_EQ(one.size(), QSize(16, 16));
        ASSERT_EQ(two.size(), QSize(32, 32));
        const Ink small = inkOf(one, orange), large = inkOf(two, orange);
        EXPECT_GT(small.pixels, 6);
        EXPECT_TRUE(small.tinted && large.tinted);
        // Drawn again at twice the size: four times the ink.
        EXPECT_GT(large.pixels, small.pixels * 3.5);
        EXPECT_LT(large.pixels, small.pixels * 4.5);
    }
}

TEST(Symbols, CutOutsAreClearAndWeightThickensStrokes)
{
    // The check mark is cut out of the disc: its middle is clear.
    const QImage check = Symbols::image(QStringLiteral("checkmark.circle.fill"), 48, Qt::black);
    EXPECT_EQ(qAlpha(check.pixel(27, 24)), 0);   // on the check's stroke: cut away
    EXPECT_EQ(qAlpha(check.pixel(24, 6)), 255);       // the disc
    EXPECT_EQ(qAlpha(check.pixel(1, 1)), 0);          // outside
    const double regular = inkOf(Symbols::image(QStringLiteral("xmark"), 32, Qt::black), Qt::black).pixels;
    const double heavy = inkOf(Symbols::image(QStringLiteral("xmark"), 32, Qt::black, 1.5), Qt::black).pixels;
    EXPECT_GT(heavy, regular * 1.25);
}

TEST(Symbols, UnknownNamesAndPathsDrawNothing)
{
    for (const QString &name : {QStringLiteral("no.such.symbol"), QString(), QStringLiteral("../svg/bell"),
                                QStringLiteral("/symbols/bell"), QStringLiteral(".bell")}) {
        EXPECT_FALSE(Symbols::has(name)) << name.toStdString();
        EXPECT_TRUE(Symbols::image(name, 16, Qt::black).isNull());
    }
    EXPECT_TRUE(Symbols::has(QStringLiteral("bell.fill")));
}

// ---- the names the sources use

const QRegularExpression symbolName(QStringLiteral("^[a-z][a-z0-9]*(\\.[a-z0-9]+)*$"));
const QRegularExpression literal(QStringLiteral("\"([^\"\\\\]*)\""));

void addLiterals(const QString &text, const QString &where, QHash<QString, QString> &names)
{
    // What a value is compared with is no symbol handed over.
    static const QRegularExpression compared(
        QStringLiteral("(===|!==|==|!=)\\s*\"[^\"]*\"|\"[^\"]*\"\\s*(===|!==|==|!=)"));
    QString kept = text;
    kept.remove(compared);
    auto it = literal.globalMatch(kept);
    while (it.hasNext()) {
        const QString value = it.next().captured(1);
        if (symbolName.match(value).hasMatch())
            names.insert(value, where);
    }
}

// The statement that starts at `from`: up to the end of the line, or further
// while brackets stay open.
QString statement(const QString &text, qsizetype from)
{
    int depth = 0;
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'(' || c == u'[' || c == u'{')
            ++depth;
        else if (c == u')' || c == u']' || c == u'}') {
            if (--depth < 0)
                return text.mid(from, i - from);
        } else if ((c == u'\n' || c == u';') && depth <= 0)
            return text.mid(from, i - from);
    }
    return text.mid(from);
}

// The block that opens just before `from`, up to its closing brace.
QString block(const QString &text, qsizetype from)
{
    int depth = 0;
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text.at(i) == u'{')
            ++depth;
        else if (text.at(i) == u'}' && depth-- == 0)
            return text.mid(from, i - from);
    }
    return text.mid(from);
}

// In QML: the name of every Symbol, KitSymbol and ChipCheckbox, and every
// symbol:, icon: or testSymbol: property.
void scanQml(const QString &text, const QString &file, QHash<QString, QString> &names)
{
    static const QRegularExpression element(QStringLiteral("\\b(Symbol|KitSymbol|ChipCheckbox)\\s*\\{"));
    auto blocks = element.globalMatch(text);
    while (blocks.hasNext()) {
        const auto m = blocks.next();
        // The element's own bindings, not its children's.
        int depth = 0;
        qsizetype end = m.capturedEnd();
        for (; end < text.size(); ++end) {
            if (text.at(end) == u'{')
                ++depth;
            else if (text.at(end) == u'}' && depth-- == 0)
                break;
        }
        const QString body = text.mid(m.capturedEnd(), end - m.capturedEnd());
        static const QRegularExpression nameBinding(QStringLiteral("(^|[;{\\s])name\\s*:"));
        auto bindings = nameBinding.globalMatch(body);
        while (bindings.hasNext())
            addLiterals(statement(body, bindings.next().capturedEnd()), file, names);
    }
    static const QRegularExpression property(
        QStringLiteral("(^|[;{\\s])(property\\s+string\\s+)?(symbol|icon|testSymbol)\\s*:"));
    auto properties = property.globalMatch(text);
    while (properties.hasNext())
        addLiterals(statement(text, properties.next().capturedEnd()), file, names);
}

// In C++: what is assigned to a symbol or an icon, what a function named
// for symbols returns, an inbox control's icon, a bar settings row's symbol.
void scanCpp(const QString &text, const QString &file, QHash<QString, QString> &names)
{
    static const QRegularExpression assignment(QStringLiteral("\\b\\w*(symbol|Symbol|icon)\\s*=(?!=)"));
    auto assignments = assignment.globalMatch(text);
    while (assignments.hasNext())
        addLiterals(statement(text, assignments.next().capturedEnd()), file, names);
    static const QRegularExpression function(QStringLiteral("\\n\\w[^\\n;]*\\b\\w*[sS]ymbol\\w*\\([^)]*\\)[^;{\\n]*\\n?\\{"));
    auto functions = function.globalMatch(text);
    while (functions.hasNext())
        addLiterals(block(text, functions.next().capturedEnd()), file, names);
    static const QRegularExpression control(QStringLiteral("Control\\{Op::\\w+,\\s*QStringLiteral\\(\"([^\"]*)\"\\)"));
    static const QRegularExpression row(QStringLiteral("(rows|actions|reminders)\\.append\\(\\{QStringLiteral\\(\"([^\"]*)\"\\)"));
    for (const auto &[pattern, group] : {std::pair{&control, 1}, std::pair{&row, 2}}) {
        auto it = pattern->globalMatch(text);
        while (it.hasNext())
            addLiterals(u'"' + it.next().captured(group) + u'"', file, names);
    }
}

TEST(Symbols, EveryNameTheApplicationUsesIsDrawn)
{
    QHash<QString, QString> names; // name -> a file that uses it
    const QString app = QStringLiteral(QUENLARK_SOURCE_DIR "/app");
    QDirIterator it(app, {QStringLiteral("*.qml"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        // The island draws its own pictures, by its own names.
        if (path.contains(QStringLiteral("/app/Notch/")) && path.endsWith(QStringLiteral(".cpp")))
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        const QString where = path.mid(app.size() + 1);
        if (path.endsWith(QStringLiteral(".qml")))
            scanQml(text, where, names);
        else
            scanCpp(text, where, names);
        ++files;
    }
    ASSERT_GT(files, 100);
    // Not names of symbols: what these contexts also hold.
    for (const char *notASymbol : {"symbol", "icon", "name", "kind", "value", "title"})
        names.remove(QString::fromLatin1(notASymbol));
    // The scan finds what the bar, the settings and the inbox use.
    for (const char *expected : {"bell.fill", "tray.full", "gearshape", "chart.bar", "moon.zzz", "checkmark.seal",
                                 "power", "sparkles", "waveform.path.ecg", "magnifyingglass", "xmark.circle.fill"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(expected))) << expected;
    QStringList missing;
    for (auto name = names.cbegin(); name != names.cend(); ++name)
        if (!Symbols::has(name.key()))
            missing << name.key() + QStringLiteral(" (") + name.value() + u')';
    missing.sort();
    EXPECT_TRUE(missing.isEmpty()) << "no drawing for: " << missing.join(QStringLiteral(", ")).toStdString();
}

// Every monitor kind's symbol (the provider catalogue's dump lists them)
// has a drawing: the kind step and the monitor rows show it.
TEST(Symbols, EveryMonitorKindsSymbolIsDrawn)
{
    QFile dump(QStringLiteral(QUENLARK_SOURCE_DIR "/tests/fixtures/providers.json"));
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    QSet<QString> names;
    std::function<void(const QJsonValue &)> walk = [&](const QJsonValue &value) {
        if (value.isArray())
            for (const QJsonValue &each : value.toArray())
                walk(each);
        if (!value.isObject())
            return;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.key() == u"symbol" && it.value().isString())
                names.insert(it.value().toString());
            walk(it.value());
        }
    };
    const QJsonDocument document = QJsonDocument::fromJson(dump.readAll());
    walk(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()));
    ASSERT_GT(names.size(), 50);
    QStringList missing;
    for (const QString &name : names)
        if (!Symbols::has(name))
            missing << name;
    missing.sort();
    EXPECT_TRUE(missing.isEmpty()) << "no drawing for: " << missing.join(QStringLiteral(", ")).toStdString();
}

} // namespace
