// The tour's floating card on a desktop without a compositor: its window is
// cut to the card's rounded surface, so the desktop shows at its corners and
// in its transparent margin instead of black. Runs in a child of this
// executable on an X server of the test's own.
#include "Onboarding/TourController.h"

#include "AppSupport/PrivateDesktop.h"
#include "Connectors/Secrets.h"
#include "TestSupport/TestSupport.h"
#include "WatchCenter/WatchCenter.h"
#include "platform/Desktop/FloatingPanel.h"

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QRasterWindow>
#include <QtGui/QScreen>
#include <QtQuick/QQuickWindow>

#include <gtest/gtest.h>

namespace {

using TestSupport::spinUntil;

// A magenta window filling the screen: what shows where the card draws nothing.
class Magenta : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(0, 0), size()), Qt::magenta); }
};

TEST(TourCardDesktop, WithoutACompositorTheCardsCornersShowTheDesktop)
{
    AppTestSupport::PrivateDesktop desktop(AppTestSupport::PrivateDesktop::Server::xvfb, QSize(1280, 800), false);
    if (!desktop.ok()) {
        if (TestSupport::serversRequired())
            FAIL() << "Xvfb did not start";
        GTEST_SKIP() << "needs Xvfb";
    }
    const auto [passed, output] = desktop.runTest(QStringLiteral("TourCardPrivateDesktop.NoCompositor"));
    EXPECT_TRUE(passed) << output.toStdString();
}

TEST(TourCardPrivateDesktop, NoCompositor)
{
    if (!AppTestSupport::onPrivateDesktop() || QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "runs in a child on a desktop of its own";
    Magenta backdrop;
    backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    backdrop.show();
    ASSERT_TRUE(spinUntil([&] { return backdrop.isExposed(); }));
    ASSERT_FALSE(FloatingPanel::CompositorWatch::instance()->compositing());

    QTemporaryDir home;
    QDir().mkpath(home.filePath(QStringLiteral("watches")));
    auto defaults = std::make_shared<QSettings>(home.filePath(QStringLiteral("prefs.conf")), QSettings::IniFormat);
    WatchCenter::Services services;
    services.paths = AppPaths{home.filePath(QStringLiteral("watches")), home.filePath(QStringLiteral("state.json"))};
    services.defaults = defaults;
    services.secrets = std::make_shared<MemorySecretStore>();
    services.timers = false;
    WatchCenter center(std::move(services));
    TourController tour(center);
    tour.attach(TourHost{{}, {}, {}, defaults, nullptr});
    tour.later = [](int, std::function<void()>) {};
    tour.start();
    QQuickWindow *card = tour.card();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(spinUntil([&] { return card->isExposed(); }, 5000));
    ASSERT_TRUE(spinUntil([&] { return !FloatingPanel::boundingShape(card).isEmpty(); }, 5000))
        << "the card's window is not cut to the card";

    // A corner of the window, outside the card's rounded surface, shows the
    // desktop; the card's middle is drawn (dark).
    QImage shot;
    const auto at = [&](QPoint p) { return shot.pixelColor(p); };
    const QPoint corner = card->geometry().topLeft() + QPoint(12, 12);
    const QPoint middle = card->geometry().topLeft() + QPoint(card->width() / 2, 60);
    EXPECT_TRUE(spinUntil([&] {
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QColor m = at(middle);
        return at(corner) == QColor(Qt::magenta) && m.red() + m.green() + m.blue() < 200;
    }, 5000)) << "corner " << at(corner).name().toStdString() << ", middle " << at(middle).name().toStdString();
    tour.skip();
}

} // namespace
