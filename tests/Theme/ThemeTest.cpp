/*
 * Checks the theme from its numbers up to QML: spring curves against their own formula, accent
 * colours against their stored names, and the Island tokens as a QML binding sees them. The Spring
 * and AccentColorChoice tests call the C++ types directly, while the Island test runs a small
 * component in a real engine and compares its motion values with the same C++ springs.
 */
#include "Theme/AccentColorChoice.h"
#include "Theme/Spring.h"
#include "Theme/Springs.h"

#include <QtCore/QEasingCurve>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <memory>

// A static plugin that nothing refers to is dropped by the linker, and the import of
// Quenlark.Theme below would then fail.
Q_IMPORT_QML_PLUGIN(QuenlarkThemePlugin)

namespace {

TEST(Spring, EasingFollowsTheSpringAndEndsAtRest)
{
    for (const Spring &spring : {Springs::standardSpring(), Springs::contentSpring(), Springs::settleSpring(),
                                 Springs::snapSpring(), Springs::travelSpring()}) {
        SCOPED_TRACE(spring.response);
        const double total = spring.settleSeconds();
        // Settled: within a thousandth of the end from then on.
        for (double t = total; t < total + 2; t += 0.01)
            EXPECT_LT(std::abs(1 - spring.value(t)), 0.0011);
        // Guards the other side: at 90 % of the time the spring must still be visibly off its end,
        // so settleSeconds() cannot pass by being far too long.
        EXPECT_GT(std::abs(1 - spring.value(total * 0.9)), 0.0005);
        const QEasingCurve curve = spring.easingCurve();
        EXPECT_NEAR(curve.valueForProgress(0), 0, 1e-9);
        EXPECT_NEAR(curve.valueForProgress(1), 1, 1e-9);
        for (int i = 1; i < 100; ++i) {
            const double x = i / 100.0;
            // The easing curve runs over progress 0 to 1 and the spring over seconds, so x = 0.5
            // is compared with the spring at half its settling time.
            EXPECT_NEAR(curve.valueForProgress(x), spring.value(x * total), 0.02) << "at " << x;
        }
        // Each spline point gives two numbers, x and y, in the flat list that QML takes.
        EXPECT_EQ(spring.bezierCurve().size(), spring.splinePoints().size() * 2);
    }
}

TEST(Spring, DampingDecidesOvershoot)
{
    double highest = 0;
    // With a response of 0.3 s and damping 0.5 the peak comes at 0.3 / (2 * sqrt(0.75)), about
    // 0.173 s, well inside the 2 s sampled in 1 ms steps.
    const Spring bouncy{0.3, 0.5};
    for (double t = 0; t < 2; t += 0.001)
        highest = std::max(highest, bouncy.value(t));
    // A damping of 0.5 overshoots by e^(-pi * 0.5 / sqrt(0.75)), about 16 %.
    EXPECT_NEAR(highest, 1.163, 0.002);
    // This spring must never pass its end value; ASSERT stops at the first sample that does
    // instead of reporting up to 2000.
    const Spring critical = Springs::settleSpring();
    for (double t = 0; t < 2; t += 0.001)
        ASSERT_LE(critical.value(t), 1.0);
    // The response is the period: the standard spring settles in under a second.
    EXPECT_GT(Springs::standardSpring().durationMs(), 300);
    EXPECT_LT(Springs::standardSpring().durationMs(), 1000);
}

TEST(AccentColorChoice, RawValuesAndColours)
{
    EXPECT_EQ(AccentColorChoice::allCases().size(), 11);
    for (const AccentColorChoice &choice : AccentColorChoice::allCases())
        EXPECT_EQ(AccentColorChoice::fromRaw(choice.rawValue()), choice);
    // Raw values are matched exactly: upper case and the empty string are refused.
    EXPECT_FALSE(AccentColorChoice::fromRaw(QStringLiteral("FF33E1")));
    EXPECT_FALSE(AccentColorChoice::fromRaw(QStringLiteral("System")));
    EXPECT_FALSE(AccentColorChoice::fromRaw(QString()));

    const QColor system(10, 20, 30);
    const auto pink = *AccentColorChoice::fromRaw(QStringLiteral("ff33e1"));
    EXPECT_EQ(pink.color(true, system), QColor(255, 51, 225));
    EXPECT_EQ(pink.color(false, system), QColor(255, 51, 225));
    // Unlike pink, green depends on the first argument: true gives the raw 00ff88 (0, 255, 136),
    // false a darker shade.
    const auto green = *AccentColorChoice::fromRaw(QStringLiteral("00ff88"));
    EXPECT_EQ(green.color(true, system), QColor(0, 255, 136));
    EXPECT_EQ(green.color(false, system), QColor(0, 163, 86));
    EXPECT_EQ(AccentColorChoice::fromRaw(QStringLiteral("system"))->color(true, system), system);
}

TEST(Island, TokensReachQmlAndFollowTheAppearance)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Quenlark.Theme
        QtObject {
            property color primary: Island.ink.primary
            property color window: Island.fill.window
            property color watch: Island.palette.watch
            property color fresh: Island.tint.fresh
            property int spring: Island.motion.springDuration
            property var curve: Island.motion.springCurve
            property int rowTitle: Island.font.rowTitle.pixelSize
            property real gap: Island.space.group
            function light() { Island.dark = false }
        })",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    // create() returns null when the QML does not compile, so the test stops here, with the
    // engine's message, before object is used.
    ASSERT_TRUE(object) << qPrintable(component.errorString());
    EXPECT_EQ(object->property("primary").value<QColor>(), QColor::fromRgbF(1, 1, 1, 0.92f));
    EXPECT_EQ(object->property("window").value<QColor>(), QColor::fromRgbF(0.047f, 0.047f, 0.055f, 1));
    EXPECT_EQ(object->property("watch").value<QColor>(), QColor(242, 255, 0));
    EXPECT_EQ(object->property("fresh").value<QColor>(), QColor(242, 255, 0));
    EXPECT_EQ(object->property("spring").toInt(), Springs::standardSpring().durationMs());
    EXPECT_EQ(object->property("curve").toList().size(), Springs::standardSpring().bezierCurve().size());
    EXPECT_EQ(object->property("rowTitle").toInt(), 13);
    EXPECT_EQ(object->property("gap").toDouble(), 12);
    // Changes Island.dark from inside QML; the bindings must then deliver the light colours
    // without the object being created again.
    QMetaObject::invokeMethod(object.get(), "light");
    EXPECT_EQ(object->property("watch").value<QColor>(), QColor(176, 136, 0));
    EXPECT_EQ(object->property("fresh").value<QColor>(), QColor(176, 136, 0));
}

} // namespace
