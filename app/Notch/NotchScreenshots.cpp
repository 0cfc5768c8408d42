#include "Notch/NotchScreenshots.h"

#include "Notch/NotchController.h"
#include "Notch/NotchWindow.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtQuick/QQuickView>

#include <cstdio>

namespace {

// One 1920 × 1080 screen and a pointer far from the island.
class StillDesktop final : public NotchDesktop {
public:
    std::optional<HardwareNotch> notch;
    QList<NotchScreen> screens() const override { return {{QStringLiteral("shot"), QRectF(0, 0, 1920, 1080), notch}}; }
    QPointF pointer() const override { return {-1000, -1000}; }
    bool leftButtonDown() const override { return false; }
    bool fullScreenAppFrontmost(const NotchScreen *) const override { return false; }
    bool reduceMotion() const override { return true; }
    bool opaque = false;
    bool compositing() const override { return true; }
    bool reduceTransparency() const override { return opaque; }
};

NotchCell monitor(const char *id, const char *name, double fraction, const char *text)
{
    NotchCell cell;
    cell.id = QString::fromLatin1(id);
    cell.displayName = QString::fromLatin1(name);
    cell.glyph = QStringLiteral("postgres");
    cell.opensAgentCards = true;
    cell.windows << NotchRow{QStringLiteral("next-check"), QStringLiteral("Next check"), {}, fraction, {}, {}, {},
                             QString::fromLatin1(text), true};
    cell.headlineID = QStringLiteral("next-check");
    return cell;
}

QList<NotchCell> fixtureCells()
{
    NotchCell mute = monitor("quenlark.mute", "Alerts muted", 0.3, "45m");
    mute.glyph = QStringLiteral("bell.slash.fill");
    mute.opensAgentCards = false;
    mute.windows.first().bandOverride = 0;
    NotchCell token = monitor("quenlark.token.github", "GitHub token expires", 4.0 / 7.0, "3d");
    token.glyph = QStringLiteral("github");
    token.opensAgentCards = false;
    token.windows.first().bandOverride = 1;
    NotchCell signups = monitor("signups", "Failed sign-ups", 0.6, "14");
    signups.glyph = QStringLiteral("mysql");
    NotchCell deploys = monitor("deploys", "Stuck deploys", 0.9, "1");
    deploys.glyph = QStringLiteral("snowflake");
    return {monitor("orders", "New orders", 0.25, "2"), signups, deploys, mute, token};
}

} // namespace

void NotchScreenshots::render(const QString &folder)
{
    struct State {
        const char *name;
        NotchEdge edge;
        bool expanded;
        std::optional<RestingBadge> badge;
        bool solid = false;     // the desktop asked for opaque surfaces
        bool resetCard = false; // a usage alert's card instead of a tooltip
    };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const RestingBadge alerts{2, 0, std::nullopt};
    const RestingBadge muted{0, 0, now.addSecs(45 * 60)};
    for (const State &state : {State{"island-top-folded", NotchEdge::top, false, alerts},
                               State{"island-top-folded-muted", NotchEdge::top, false, muted},
                               State{"island-top-expanded", NotchEdge::top, true, std::nullopt},
                               State{"island-left-folded", NotchEdge::left, false, std::nullopt},
                               State{"island-left-expanded", NotchEdge::left, true, std::nullopt},
                               State{"island-left-expanded-solid", NotchEdge::left, true, std::nullopt, true},
                               State{"island-top-reset-card", NotchEdge::top, true, std::nullopt, false, true},
                               State{"island-right-reset-card", NotchEdge::right, true, std::nullopt, true, true}}) {
        NotchViewModel model;
        StillDesktop desktop;
        if (state.edge == NotchEdge::top)
            desktop.notch = HardwareNotch{200, 32};
        desktop.opaque = state.solid;
        NotchWindow *window = nullptr;
        NotchController controller(model, desktop, DelayScheduler::timers(), [&](const QRectF &frame) {
            auto made = std::make_unique<NotchWindow>(model, frame);
            window = made.get();
            made->attach(&controller);
            return made;
        });
        model.state().edge = state.edge;
        model.state().cells = fixtureCells();
        model.state().restingBadge = state.badge;
        model.now = now;
        // An agent at work on one monitor, another waiting for an answer.
        model.state().activities.insert(QStringLiteral("orders"), NotchActivity{NotchActivity::State::working, 2, {}});
        model.state().activities.insert(QStringLiteral("signups"), NotchActivity{NotchActivity::State::waiting, 0, {}});
        model.state().dividerBefore = QStringLiteral("quenlark.mute");
        controller.relocate();
        if (state.expanded) {
            controller.togglePinned();
            if (state.resetCard)
                model.showResetAlert(UsageAlertEvent{UsageAlertKind::sessionLimitReached, QStringLiteral("signups"),
                                                     QStringLiteral("Failed sign-ups"), QStringLiteral("Hourly"),
                                                     QStringLiteral("mysql"), 0.8, 1.0, now.addSecs(40 * 60)});
            else
                model.state().hoveredIndex = 1;
            controller.updateInteractiveRects();
        }
        const QDeadlineTimer deadline(5000);
        while ((!window || !window->view()->isExposed()) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Cards fade in whatever the motion setting says.
        const QDeadlineTimer settle(400);
        while (!settle.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const QString path = folder + u'/' + QString::fromLatin1(state.name) + QStringLiteral(".png");
        bool ok = false;
        if (window) {
            // Over a desktop-grey backdrop, so the panel's clear parts show as such.
            const QImage grabbed = window->view()->grabWindow();
            QImage shot(grabbed.size(), QImage::Format_ARGB32_Premultiplied);
            shot.fill(QColor(96, 104, 116));
            QPainter painter(&shot);
            painter.drawImage(0, 0, grabbed);
            painter.end();
            ok = shot.save(path);
        }
        std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    }
}
