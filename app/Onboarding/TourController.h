#pragma once
// Runs the guided tour: the state machine, the card the user reads and
// clicks (a small window that floats beside the bar, kept clear of its side
// panels), the pages each step talks about, the events that move it (the bar
// unfolding, the settings and the Inbox opening, the demo alert handled or
// handed to an agent) and the demonstration itself: a monitor and an alert
// that live only in the watch center's memory and an agent replay whose
// transcript sits in a private temporary folder. Skip or done remove all of
// it and store the completion.

#include "Shell/LaunchServices.h"
#include "Tour/TourFlow.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class BarPresenter;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;
class QTimer;

class TourController : public QObject, public TourControlling {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(int step READ stepNumber NOTIFY stepChanged)
    Q_PROPERTY(QString stepName READ stepName NOTIFY stepChanged)
    Q_PROPERTY(QString title READ title NOTIFY stepChanged)
    Q_PROPERTY(QString message READ message NOTIFY stepChanged)
    Q_PROPERTY(QString symbol READ symbol NOTIFY stepChanged)
    Q_PROPERTY(QString tint READ tint NOTIFY stepChanged)
    Q_PROPERTY(int progressIndex READ progressIndex NOTIFY stepChanged)
    Q_PROPERTY(bool hasBack READ hasBack NOTIFY stepChanged)
    Q_PROPERTY(bool isDone READ isDone NOTIFY stepChanged)
    Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY stepChanged)
    Q_PROPERTY(bool primaryProminent READ primaryProminent NOTIFY stepChanged)
    Q_PROPERTY(bool showsForm READ showsForm NOTIFY stepChanged)
    Q_PROPERTY(bool created READ created NOTIFY stepChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY stepChanged)
    Q_PROPERTY(QVariantList formRows READ formRows CONSTANT)
    Q_PROPERTY(QString formProvider READ formProvider CONSTANT)
public:
    static constexpr int cardWidth = 340;
    static constexpr int cardHeight = 250;
    static constexpr int createDelayMs = 900;

    explicit TourController(WatchCenter &center, QObject *parent = nullptr);
    ~TourController() override;

    void attach(const TourHost &host) override;
    void start() override;
    void handle(TourEvent event) override;
    void handleFlow(TourFlowEvent event);

    bool isRunning() const { return m_running; }
    std::optional<TourStep> step() const
    {
        return m_running ? std::optional<TourStep>(m_flow.step) : std::nullopt;
    }
    int stepNumber() const { return m_running ? static_cast<int>(m_flow.step) : 0; }
    QString stepName() const { return m_running ? TourSteps::name(m_flow.step) : QString(); }
    QString title() const { return m_running ? TourSteps::title(m_flow.step) : QString(); }
    QString message() const { return m_running ? TourSteps::message(m_flow.step) : QString(); }
    QString symbol() const;
    QString tint() const;
    int progressIndex() const { return TourSteps::progress(m_flow.step).first; }
    bool hasBack() const { return m_running && TourSteps::previous(m_flow.step).has_value(); }
    bool isDone() const { return m_running && m_flow.step == TourStep::done; }
    QString primaryTitle() const;
    bool primaryProminent() const;
    bool showsForm() const { return m_running && (m_flow.step == TourStep::create || m_flow.step == TourStep::watching); }
    bool created() const { return m_created || (m_running && m_flow.step == TourStep::watching); }
    bool checking() const { return m_running && m_flow.step == TourStep::watching; }
    QVariantList formRows() const;
    QString formProvider() const { return TourDemoData::provider(); }
    QQuickWindow *card() const;

    Q_INVOKABLE void next();
    Q_INVOKABLE void back();
    Q_INVOKABLE void skip();
    // The card's primary button: what it does depends on the step.
    Q_INVOKABLE void primary();

    // The edge bar under whatever wraps the notch presenter (its expansion is
    // the "island opened" event, and it shows the Inbox); empty: the host's
    // presenter itself when it is the bar.
    std::function<BarPresenter *()> barSource;

    // Runs a delay (tests run them by hand); empty: timers on the main thread.
    std::function<void(int ms, std::function<void()>)> later;
    // Whether the desktop asks for less motion (the ring's halo and the
    // pointer's ripples stand still).
    std::function<bool()> reduceMotion;

    // The settings or Inbox window's element the current step rings, by the
    // names it carries there ("newMonitor", "row_alerts", "action:resolve"),
    // the first shown one of them; none at the steps shown beside the bar
    // and at the end.
    static std::optional<std::pair<TourPlace, QStringList>> ringTarget(TourStep step);
    // Rings and pointer follow what moves (a page scrolled, the bar unfolding).
    void updateOverlays();
    void updatePointer();
    // Where a window's ring is drawn now (its coordinates); none when no ring shows there.
    static std::optional<QRectF> ringIn(QQuickWindow *window);
    QQuickWindow *pointer() const;

Q_SIGNALS:
    void stepChanged();

private:
    void enter();
    void finish();
    void schedule(int ms, std::function<void()> action);
    void showCard();
    void hideCard();
    void placeCard();
    void showSettings();
    void openChooser();
    void createDemo();
    void openDemoAlert();
    void doAction();
    void openInbox();
    BarPresenter *barPresenter() const;
    void noticeDemoChanges();
    void endDemo();
    QQmlEngine *engine();
    void clearOverlays(bool now = false);
    void sayCardIn(QQuickWindow *window, QQuickItem *overlay);

    QPointer<WatchCenter> m_center;
    TourHost m_host;
    TourFlow m_flow;
    bool m_running = false;
    bool m_created = false;
    // Bumped by every start and finish: a delay from an earlier run does nothing.
    quint64 m_run = 0;
    std::unique_ptr<QQmlEngine> m_engine;
    QPointer<QQuickWindow> m_card;
    QList<QMetaObject::Connection> m_watching;
    bool m_barWasExpanded = false;
    QPointer<QQuickWindow> m_pointer;
    QList<QPointer<QQuickItem>> m_overlays;
    QTimer *m_follow = nullptr;
    QString m_ringSaid;
    QString m_cardSaid;
    QRect m_pointerAt;
};
