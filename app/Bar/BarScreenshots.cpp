/*
 * Puts real bar windows on screen with made-up agents, brings each through three states and writes
 * every state to a PNG, once for the right edge and once for the top. render() prepares what the
 * windows read (a conversation log in a temporary folder, a preview hub, the agent rows), then
 * fills the hooks that make the cards. Each state follows the same order: change the window,
 * settle() the view concerned so the event loop can draw it, then save(). save() lays the visible
 * views over each other, each grabbed through withClearParts(). The log, hub and library are
 * declared ahead of the windows because the windows' hooks use them.
 */
#include "Bar/BarScreenshots.h"

#include "Agents/AgentCardWiring.h"
#include "Agents/AgentPreviewHub.h"
#include "Agents/AgentViews.h"
#include "Bar/BarConversationModel.h"
#include "Bar/BarWindow.h"

#include "Agents/AgentAdapter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtQuick/QQuickView>

#include <algorithm>
#include <cstdio>

namespace {

// Waits in two stages: up to 5 seconds for the view to be exposed, then a fixed 300 ms in which
// events still run, so that what the exposure set off can be drawn. A null view skips the first
// stage but still takes the pause. The caller is not told when the 5 seconds ran out.
void settle(QQuickView *view)
{
    const QDeadlineTimer deadline(5000);
    while (view && !view->isExposed() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QDeadlineTimer pause(300);
    while (!pause.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

// A window grab has no alpha. Grabbed once over black and once over white,
// each pixel tells how much of the window covers it: over black it is the
// window's premultiplied colour, and the white shows through the rest. So
// panels that overlap (a card over the side panel's margin) are laid over
// each other as on screen, clear parts and all.
QImage BarScreenshots::withClearParts(QQuickView *view)
{
    // Kept so that the window gets its own colour back after the two grabs. The content has to
    // stand still between them, since any change would be read as transparency.
    const QColor clear = view->color();
    view->setColor(Qt::black);
    const QImage overBlack = view->grabWindow().convertToFormat(QImage::Format_ARGB32);
    view->setColor(Qt::white);
    const QImage overWhite = view->grabWindow().convertToFormat(QImage::Format_ARGB32);
    view->setColor(clear);
    QImage window(overBlack.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < window.height(); ++y) {
        const auto *black = reinterpret_cast<const QRgb *>(overBlack.constScanLine(y));
        const auto *white = reinterpret_cast<const QRgb *>(overWhite.constScanLine(y));
        auto *out = reinterpret_cast<QRgb *>(window.scanLine(y));
        for (int x = 0; x < window.width(); ++x) {
            // Over black a channel reads c, over white c + (255 - alpha), so the difference is the
            // part that is clear. Green 60 over black and 187 over white gives 255 - 127 = 128,
            // about half covered; equal readings give 255, and 0 against 255 gives 0. One channel
            // is enough because both backgrounds are grey tones.
            const int alpha = std::clamp(255 - (qGreen(white[x]) - qGreen(black[x])), 0, 255);
            // A premultiplied colour may not exceed its alpha, so each channel is capped in case
            // rounding left it slightly above.
            out[x] = qRgba(std::min(qRed(black[x]), alpha), std::min(qGreen(black[x]), alpha),
                           std::min(qBlue(black[x]), alpha), alpha);
        }
    }
    return window;
}

namespace {

// The bar, its side panel and its card as they stand on screen.
void save(BarWindow &bar, const QString &path)
{
    // The order is the painting order: the card comes last and so covers the side panel where they
    // overlap.
    QList<QQuickView *> views{bar.view()};
    if (bar.side() && bar.side()->isVisible())
        views.append(bar.side());
    if (bar.card() && bar.card()->isVisible())
        views.append(bar.card());
    // Starts as a null rectangle, which united() ignores, so the area ends up as exactly the
    // bounds of the listed views.
    QRect area;
    for (QQuickView *view : views)
        area = area.united(view->geometry());
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    // An opaque backdrop shows through the windows' clear parts, so the saved picture has none
    // itself.
    image.fill(QColor(58, 64, 76));
    QPainter painter(&image);
    // Desktop positions become image positions by taking off the area's corner: a view at x 1800
    // in an area starting at 1400 is drawn at 400.
    for (QQuickView *view : views)
        painter.drawImage(view->position() - area.topLeft(), BarScreenshots::withClearParts(view));
    painter.end();
    const bool ok = image.save(path);
    // A failed write is only printed; the remaining pictures are still made.
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
}

// Fills only what every sample row has; render() adds the file or the session to the rows that
// open a card.
BarModel::Agent row(const QString &id, AgentKind kind, const QString &title, const QString &project,
                    BarModel::Agent::Status status)
{
    BarModel::Agent agent;
    agent.id = id;
    agent.kind = AgentKinds::rawValue(kind);
    agent.title = title;
    agent.project = project;
    agent.status = status;
    return agent;
}

// The replies go through the adapter's own replyLine(), one per line, so the log keeps the form
// that adapter writes even if it changes.
QByteArray conversationLog()
{
    const AgentAdapter &claude = AgentAdapters::adapter(AgentKind::claude);
    QByteArray bytes;
    for (const QString &text :
         {QStringLiteral("I found the failing assertion in `checkout_test.py`: the **guest** path expects a cart id."),
          QStringLiteral("The fixture creates the cart after the session, so the id is empty on the first request."),
          QStringLiteral("I moved the cart fixture ahead of the session one and ran the suite again: 48 passed."),
          QStringLiteral("Shall I open a pull request with the change, or keep it on this branch for now?")})
        bytes += (claude.replyLine(text) + u'\n').toUtf8();
    return bytes;
}

} // namespace

namespace BarScreenshots {

// Makes six pictures, three for each edge. The folder must exist already, as nothing here creates
// it and saving into a missing one fails. Windows are shown and events processed, so a running GUI
// application is needed.
void render(const QString &folder)
{
    using Status = BarModel::Agent::Status;
    // Deletes the folder with the log and the settings file when render() returns.
    QTemporaryDir home;
    const QString log = home.filePath(QStringLiteral("outside.jsonl"));
    QFile file(log);
    if (file.open(QIODevice::WriteOnly))
        file.write(conversationLog());
    file.close();

    const QDateTime now = QDateTime::currentDateTimeUtc();
    AgentPreviewHub hub(now, home.filePath(QStringLiteral("defaults.ini")));
    AgentPreviewCenter center(hub, now);
    AgentViews::install(&hub, &center);
    // Needs at least one fixture, since first() may not be called on an empty list. The same
    // session is opened as a card further down.
    const QUuid session = hub.fixtures().first().id;

    // The library's work is run at once on the calling thread instead of being handed to another.
    ConversationLibrary library([](std::function<void()> work) { work(); });
    BarModel::Agent outside = row(log, AgentKind::claude, QStringLiteral("Guest checkout test"),
                                  QStringLiteral("storefront"), Status::working);
    outside.file = QUrl::fromLocalFile(log);
    BarModel::Agent mine = row(session.toString(QUuid::WithoutBraces).toUpper(), AgentKind::claude,
                               QStringLiteral("Failed orders \u00B7 3 new rows"), QStringLiteral("Quenlark"),
                               Status::asks);
    mine.session = session;
    mine.endsProcess = true;
    // Four different statuses over three projects, so that one picture shows them side by side.
    const QList<BarModel::Agent> agents{
        mine, outside,
        row(QStringLiteral("b"), AgentKind::codex, QStringLiteral("Feature flags cleanup"),
            QStringLiteral("storefront"), Status::done),
        row(QStringLiteral("c"), AgentKind::cursor, QStringLiteral("Webhook retries"), QStringLiteral("payments"),
            Status::idle)};

    for (const NotchEdge edge : {NotchEdge::right, NotchEdge::top}) {
        const QString name = NotchEdges::rawValue(edge);
        BarWindow bar;
        bar.model().agents = agents;
        bar.model().usage = QStringLiteral("Claude 1.2M \u00B7 Codex 310k tokens in 3 days");
        // Holds the library by reference, which works because each bar ends within the loop and
        // the library after it. The agent's file is read without a check, so this hook is only for
        // agents that have one, as `outside` does.
        bar.hooks.conversation = [&library](const BarModel::Agent &agent, std::function<void()> close) {
            BarConversationModel::Actions actions;
            actions.open = [] {};
            // Nothing is sent; success is reported straight away.
            actions.send = [](const QString &, std::function<void(bool)> done) { done(true); };
            actions.close = std::move(close);
            return std::make_unique<BarConversationModel>(agent, library.reader(AgentKind::claude,
                                                                                agent.file->toLocalFile()),
                                                          std::move(actions));
        };
        bar.hooks.agentCard = [](const QUuid &id, std::function<void()> close) {
            AgentCardWiring::Actions actions;
            actions.bar = true;
            actions.close = std::move(close);
            return std::make_unique<AgentCardWiring>(id, std::nullopt, std::nullopt, std::move(actions));
        };
        bar.show(edge);
        settle(bar.view());
        bar.peek(now.addSecs(60), BarLayout::Part::agents);
        // Set by hand because no pointer hovers over the panel here.
        bar.model().hoveredRow = outside.id;
        bar.model().publish();
        settle(bar.side());
        save(bar, folder + QStringLiteral("/bar-") + name + QStringLiteral("-agents-panel.png"));

        bar.preview(outside);
        // As when the pointer went on to the card: the preview stays.
        bar.cardTaken();
        settle(bar.card());
        save(bar, folder + QStringLiteral("/bar-") + name + QStringLiteral("-conversation.png"));
        // Closed before the session's card is opened, so that the two states stay apart.
        bar.closeCard();

        bar.showAgent(session);
        settle(bar.card());
        save(bar, folder + QStringLiteral("/bar-") + name + QStringLiteral("-agent-card.png"));
        bar.hide();
    }
    // The hub and the center are locals, so the installed pointers are taken back before both are
    // destroyed.
    AgentViews::install(nullptr, nullptr);
}

} // namespace BarScreenshots
