/*
 * Drives the controller without a real desktop, window or clock. Queued callbacks wait in a map
 * until advance() reaches their due time and runs them. The desktop answers from plain fields that
 * a test sets beforehand, and the panel records what it is told in fields that a test reads
 * afterwards. Changing a desktop field notifies nobody; move() is the exception, and calls the
 * waiting motion callback if there is one.
 */
#pragma once
// A desktop, a panel and a clock the island's controller can be driven with
// by hand.

#include "Notch/NotchController.h"

#include <map>

class ManualScheduler final : public DelayScheduler {
public:
    QDateTime clock = QDateTime::fromMSecsSinceEpoch(1800000000000, Qt::UTC);
    std::map<Handle, std::pair<QDateTime, std::function<void()>>> work;
    // Incremented before use, so the first handle given out is 1.
    Handle next = 0;
    QDateTime now() const override { return clock; }
    Handle schedule(qint64 ms, std::function<void()> fn) override
    {
        // The due time is absolute. Work scheduled inside a callback counts from that callback's
        // due time, because advance() sets the clock before calling it.
        work[++next] = {clock.addMSecs(ms), std::move(fn)};
        return next;
    }
    // Erasing by key does nothing when the handle has already run or been cancelled.
    void cancel(Handle handle) override { work.erase(handle); }
    // Runs everything due up to `ms` from now, in order of due time.
    void advance(qint64 ms)
    {
        const QDateTime end = clock.addMSecs(ms);
        // The search starts afresh each round because a callback may add or cancel work. With
        // advance(100), a callback due at 40 that schedules another 50 later gets that one run
        // too, at 90.
        for (;;) {
            auto due = work.end();
            // The strict comparison keeps the lowest handle on a tie, so work due at the same
            // moment runs in the order it was scheduled.
            for (auto it = work.begin(); it != work.end(); ++it)
                if (it->second.first <= end && (due == work.end() || it->second.first < due->second.first))
                    due = it;
            if (due == work.end())
                break;
            clock = std::max(clock, due->second.first);
            // Moved out and erased before the call, since the callback may change the map, even
            // cancel its own handle, and leave the iterator dangling.
            auto fn = std::move(due->second.second);
            work.erase(due);
            fn();
        }
        clock = end;
    }
};

class FakeDesktop final : public NotchDesktop {
public:
    QList<NotchScreen> list{{QStringLiteral("A"), QRectF(0, 0, 1920, 1080), std::nullopt}};
    // Starts outside the only screen, so the pointer is over nothing until a test moves it.
    QPointF at{-500, -500};
    bool button = false;
    bool fullScreen = false;
    bool reduced = false;
    mutable int fullScreenAsks = 0;
    QList<NotchScreen> screens() const override { return list; }
    QPointF pointer() const override
    {
        ++pointerReads;
        return at;
    }
    bool leftButtonDown() const override { return button; }
    bool fullScreenAppFrontmost(const NotchScreen *) const override
    {
        ++fullScreenAsks;
        return fullScreen;
    }
    bool reduceMotion() const override { return reduced; }
    bool composited = false;
    bool opaque = false;
    bool compositing() const override { return composited; }
    bool reduceTransparency() const override { return opaque; }
    bool light = false;
    bool dark() const override { return !light; }
    // A desktop that tells when the pointer moves, when `tellsMotion`.
    bool tellsMotion = false;
    std::function<void()> moved;
    bool awaitMotion(std::function<void()> callback) override
    {
        if (!tellsMotion)
            return false;
        moved = std::move(callback);
        return true;
    }
    void stopAwaitingMotion() override { moved = nullptr; }
    // The pointer moves to `to`; a waiting island is told.
    void move(QPointF to)
    {
        at = to;
        // Calls a copy, because the callback may stop waiting or wait again, which replaces
        // `moved` while it runs. The position is set first so the callback reads the new one.
        if (const std::function<void()> told = moved)
            told();
    }
    mutable int pointerReads = 0;
};

class FakePanel final : public NotchPanelHost {
public:
    QRectF placed;
    bool visible = false;
    bool ignores = false;
    bool accepts = false;
    bool key = false;
    bool pointing = false;
    double opacity = 1;
    int frames = 0;
    int rectUpdates = 0;
    QList<QRectF> rects;
    std::function<void()> fadeDone;
    explicit FakePanel(const QRectF &frame) : placed(frame) {}
    QRectF frame() const override { return placed; }
    void setFrame(const QRectF &frame) override
    {
        placed = frame;
        ++frames;
    }
    void orderFront() override { visible = true; }
    void orderOut() override { visible = false; }
    bool isVisible() const override { return visible; }
    void setInteractiveRects(const QList<QRectF> &list) override
    {
        rects = list;
        ++rectUpdates;
    }
    void setIgnoresMouseEvents(bool value) override { ignores = value; }
    bool ignoresMouseEvents() const override { return ignores; }
    void setAcceptsKey(bool value) override { accepts = value; }
    bool isKey() const override { return key; }
    void resignKey() override { key = false; }
    void setPointingCursor(bool value) override { pointing = value; }
    void setOpacity(double value) override { opacity = value; }
    // Opacity drops at once and the duration is ignored; the fade counts as finished when the test
    // calls fadeDone. Visibility is left as it was.
    void fadeOut(int, std::function<void()> done) override
    {
        opacity = 0;
        fadeDone = std::move(done);
    }
};
