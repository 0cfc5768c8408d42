/*
 * Shows the inbox in a frameless panel, turns keys and button presses into calls on the model, and
 * works out what the view displays. A change of the entries or the selection leads to refreshView,
 * which refills the queue and the kept rows and then emits changed, upon which bound properties
 * are read again. The panel is built at the first show; its QML is loaded at each opening and
 * dropped on close, while the queue, rows and items objects live as long as the window. The model
 * and the center are held by guarded pointers and may be absent, so they are checked before use.
 */
#include "Inbox/InboxWindow.h"

#include "Inbox/InboxAgent.h"
#include "Inbox/InboxModel.h"
#include "Inbox/InboxQueueModel.h"
#include "Inbox/ReplyDraft.h"
#include "Agents/AgentAdapter.h"
#include "Connectors/Connectors.h"
#include "Items/AlertBody.h"
#include "Items/ItemImageProvider.h"
#include "Items/RichTextDocument.h"
#include "Transports/HTTP.h"
#include "Transports/TestRouting.h"
#include "WatchCenter/ElapsedCopy.h"
#include "WatchCenter/WatchCenter.h"
#include "platform/Desktop/FloatingPanel.h"
#include "platform/Desktop/InputFocus.h"

#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

namespace {

// Holds the text that InboxGeometry::sizeText writes and InboxGeometry::panelSize reads back, so
// the two have to agree on its form.
const QString sizeKey = QStringLiteral("inboxWindowSize");

QVariantMap controlMap(const InboxActions::Control &control)
{
    // Indexed by the op's integer value, so the names must stand in the order of the enum: value 3
    // gives "snooze". A new op needs its name at the same place. The view hands these words back
    // to act(), where "text" matches no branch and does nothing.
    static const char *const names[] = {"interrupt", "end", "agent", "snooze", "resolve", "done", "text"};
    return {{QStringLiteral("op"), QString::fromLatin1(names[int(control.op)])},
            {QStringLiteral("icon"), control.icon},
            {QStringLiteral("title"), control.title},
            {QStringLiteral("words"), control.words},
            {QStringLiteral("key"), control.key},
            {QStringLiteral("help"), control.help},
            {QStringLiteral("prominent"), control.prominent},
            {QStringLiteral("quiet"), control.quiet},
            {QStringLiteral("number"), control.number}};
}

QVariantList controlList(const QList<InboxActions::Control> &controls)
{
    QVariantList out;
    for (const auto &control : controls)
        out << controlMap(control);
    return out;
}

} // namespace

// The three list models are children of this object and are made once, so the properties that
// expose them can be constant. The model, the center and the settings are not owned.
InboxWindow::InboxWindow(InboxModel *model, WatchCenter *center, QSettings *defaults, QObject *parent)
    : QObject(parent), m_model(model), m_center(center), m_defaults(defaults), m_queue(new InboxQueueModel(this)),
      m_rows(new RowsTableModel(this)), m_items(new AlertItemsModel(this))
{
    // Opening an item's link from the inbox does not acknowledge the alert:
    // that is the action bar's work, so the items get no acknowledge action.
    const auto update = [this] { refreshView(); };
    connect(model, &InboxModel::entriesChanged, this, update);
    connect(model, &InboxModel::selectedChanged, this, update);
    connect(model, &InboxModel::pendingChanged, this, update);
    // A reply request or an expanded conversation alters neither the entries nor the kept rows, so
    // announcing the change is enough and the queue is not rebuilt.
    connect(model, &InboxModel::replyRequestChanged, this, &InboxWindow::changed);
    connect(model, &InboxModel::conversationExpandedChanged, this, &InboxWindow::changed);
    if (center) {
        // The inbox follows the alerts as they change; the monitors' count only its sentence.
        connect(center, &WatchCenter::alertsChanged, this, [this] {
            // Only the model is refreshed here; the view follows through the model's own signals
            // connected above.
            if (m_model)
                m_model->refresh(now());
        });
        connect(center, &WatchCenter::itemsChanged, this, update);
    }
}

// Defined here and not in the header, where QQuickView is only declared: the unique_ptr needs the
// complete type to delete it.
InboxWindow::~InboxWindow() = default;

bool InboxWindow::isShown() const
{
    return m_view && m_view->isVisible();
}

// Called once, by the first show. It sets up the view and its timers but loads no QML and starts
// no timer. The engine takes ownership of the image provider passed to it.
void InboxWindow::makePanel()
{
    m_view = std::make_unique<QQuickView>();
    // The application's QML modules are linked in; Qt 6.4 does not look for
    // them under this resource path by itself.
    m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Item pictures and avatars come only through our own provider, https only.
    m_view->engine()->addImageProvider(RichTextDocument::imageProviderID(),
                                       new ItemImageProvider(std::make_shared<URLSessionFetcher>(30, TestRouting::http())));
    m_view->setTitle(QStringLiteral("Inbox"));
    m_view->setColor(Qt::transparent);
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    // Drawn edge to edge by the view, above others, and never on the taskbar.
    m_view->setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_view->setMinimumSize(InboxGeometry::minimumSize.toSize());
    // Lets eventFilter see a key press before the view hands it to the focused item.
    m_view->installEventFilter(this);
    // The size the user gives the panel is remembered as they give it (a
    // moment after the last change), not only when it closes.
    m_sizeSave = new QTimer(this);
    m_sizeSave->setSingleShot(true);
    // Each change of size starts the wait anew, so a drag with many steps ends in one save, 400 ms
    // after the last.
    m_sizeSave->setInterval(400);
    connect(m_sizeSave, &QTimer::timeout, this, [this] {
        // The timer can still fire after the panel was closed; close has saved the size by then.
        if (m_view && m_view->isVisible())
            saveSize();
    });
    // The overload without arguments is chosen on purpose: start(int) would accept the new width
    // as the timer's interval.
    connect(m_view.get(), &QWindow::widthChanged, m_sizeSave, qOverload<>(&QTimer::start));
    connect(m_view.get(), &QWindow::heightChanged, m_sizeSave, qOverload<>(&QTimer::start));
    m_ages = new QTimer(this);
    // Ages are shown in minutes at the finest, so two refreshes a minute keep them close to the
    // clock. The timer runs only between show and close.
    m_ages->setInterval(30000);
    connect(m_ages, &QTimer::timeout, this, [this] { refreshView(); });
}

// Opens the panel, or only brings it forward when it is visible already. In that case the QML, the
// place and the size stay as they are, but the entries are refreshed all the same.
void InboxWindow::show()
{
    if (!m_model)
        return;
    m_model->refresh(now());
    if (!m_view)
        makePanel();
    if (!m_view->isVisible()) {
        // Must come before setSource, because initial properties are given to the root object
        // while it is created.
        m_view->setInitialProperties({{QStringLiteral("inbox"), QVariant::fromValue(this)}});
        m_view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Inbox/InboxView.qml")));
        QList<InboxGeometry::Screen> screens;
        int primary = 0;
        for (QScreen *screen : QGuiApplication::screens()) {
            // The screen has not been appended yet, so the list's current size is the index it is
            // about to get: with one screen in the list, a primary second screen gives 1.
            if (screen == QGuiApplication::primaryScreen())
                primary = int(screens.size());
            screens << InboxGeometry::Screen{screen->geometry(), screen->availableGeometry()};
        }
        // Empty when there are no settings or no size was ever stored, which keeps "nothing
        // stored" apart from a stored text.
        const std::optional<QString> stored =
            m_defaults && m_defaults->contains(sizeKey) ? std::optional(m_defaults->value(sizeKey).toString()) : std::nullopt;
        const QRectF frame = InboxGeometry::dockedFrame(screens, primary, anchor(), InboxGeometry::panelSize(stored));
        m_view->setGeometry(frame.toRect());
        // The size the panel was given, for saveSize to compare with.
        m_shownSize = frame.size();
        m_view->show();
        FloatingPanel::claimState(m_view.get());
    }
    refreshView();
    m_view->raise();
    m_view->requestActivate();
    // Starting a running timer restarts it, so showing a visible inbox again merely puts off the
    // next refresh.
    m_ages->start();
    shown();
}

void InboxWindow::close()
{
    // Done before the check for a panel, so the model is flushed even when the inbox was never
    // shown.
    if (m_model)
        m_model->flush();
    if (!m_view)
        return;
    // Saved at once, while the panel is still visible: a resize in the last 400 ms would otherwise
    // be lost, since the timer's handler skips a hidden panel.
    saveSize();
    m_ages->stop();
    m_view->hide();
    // The inbox's views exist only while it is shown.
    m_view->setSource(QUrl());
}

void InboxWindow::toggle()
{
    // Asked of the X server: the press may be read before the focus events
    // queued ahead of it, and a second press right after the first would
    // then raise the inbox it meant to close.
    if (m_view && m_view->isVisible() && InputFocus::holds(m_view.get()))
        close();
    else
        show();
}

// Needs an existing panel; both callers check for it first.
void InboxWindow::saveSize()
{
    // Only a size the user gave is remembered, not one the work area capped.
    const QSizeF size = m_view->size();
    // A panel opened at 900 by 600 and left alone still equals m_shownSize, so nothing is written
    // and the earlier stored size stays.
    if (m_defaults && size != m_shownSize)
        m_defaults->setValue(sizeKey, InboxGeometry::sizeText(size));
}

void InboxWindow::setHotKeyAvailable(bool available)
{
    // An unchanged value emits nothing, so bindings are not read again for no reason.
    if (available == m_hotKey)
        return;
    m_hotKey = available;
    Q_EMIT changed();
}

// Sends key presses to the focused text field or else to handleKey. Returning true stops the event
// here; false lets the view deliver it as usual.
bool InboxWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view.get() || event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    QQuickItem *focus = m_view->activeFocusItem();
    // The classes are compared by name because Qt keeps them in its private headers.
    if (focus && (focus->inherits("QQuickTextEdit") || focus->inherits("QQuickTextInput"))) {
        // Typing goes to the text; Escape only leaves it.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // The field gives up its focus before the content item takes it, so the next key no
            // longer finds a text item in focus and reaches the key map.
            focus->setFocus(false);
            m_view->contentItem()->forceActiveFocus();
            return true;
        }
        return false;
    }
    return handleKey(key->key(), key->nativeScanCode(), key->modifiers());
}

// Returns false only without a model or for a key that maps to nothing. A mapped key counts as
// consumed even when its action could not be done; the beep tells the user so.
bool InboxWindow::handleKey(int key, quint32 keyCode, Qt::KeyboardModifiers modifiers)
{
    if (!m_model)
        return false;
    using InboxKeys::Op;
    const InboxKeys::Action action = InboxKeys::map(key, keyCode, modifiers);
    // Closing, moving and opening report no result, so they keep this value and never beep.
    bool acted = true;
    switch (action.op) {
    case Op::none: return false;
    case Op::undo: acted = m_model->undo(); break;
    case Op::close: close(); break;
    case Op::interrupt: acted = m_model->interrupt(); break;
    case Op::answer: acted = m_model->answer(action.digit); break;
    case Op::resolve: acted = m_model->resolve(); break;
    case Op::reply: acted = m_model->requestReply(); break;
    case Op::down: m_model->move(1); break;
    case Op::up: m_model->move(-1); break;
    case Op::done: acted = m_model->done(); break;
    // The key snoozes for a fixed hour; other periods are chosen through act.
    case Op::snooze: acted = m_model->snooze(QuietPeriod::minutes(60)); break;
    case Op::conversation: acted = m_model->toggleConversation(); break;
    case Op::open: m_model->open(); break;
    }
    // The beep has no default function, and calling an empty std::function would throw.
    if (!acted && beep)
        beep();
    return true;
}

void InboxWindow::refreshView()
{
    if (!m_model)
        return;
    // The queue and the rows are brought up to date before changed is emitted, because detail()
    // reads m_rowsOf and m_items to decide whether it shows items.
    m_queue->update(m_model->entries(), m_model->selected(), now());
    refreshRows();
    Q_EMIT changed();
}

// Fills the items and the rows table from the selected alert, looked up by id among the center's
// alerts. When nothing is selected, the entry has no alert or the center no longer has it, both
// end up empty.
void InboxWindow::refreshRows()
{
    const auto entry = m_model ? m_model->selection() : std::nullopt;
    std::optional<WatchAlert> alert;
    if (entry && entry->alert && m_center)
        for (const WatchAlert &each : m_center->alerts())
            if (each.id == entry->alert->id) {
                alert = each;
                break;
            }
    // The id and the rows are compared together: another alert or new rows refill the models,
    // while the refresh every 30 seconds finds the same pair and leaves them untouched.
    const auto shown = alert ? std::optional(std::pair(alert->id, alert->rows)) : std::nullopt;
    if (shown == m_rowsOf)
        return;
    m_rowsOf = shown;
    if (alert)
        m_items->setAlert(*alert, *m_center);
    else
        m_items->clear();
    // The rows table is filled only when the alert is not shown as items.
    const bool rows = alert && !m_items->isItems();
    // Asked of m_items only after it took the alert, since isItems depends on what it holds. An
    // empty result set clears the table.
    m_rows->set(rows ? ResultSet::fromRows(alert->rows) : ResultSet(), {}, {}, QTimeZone::systemTimeZone());
}

int InboxWindow::badge() const
{
    return m_model ? Inbox::badge(m_model->entries()) : 0;
}

QString InboxWindow::shortcut() const
{
    return Inbox::shortcut();
}

QString InboxWindow::selectedId() const
{
    return m_model && m_model->selected() ? *m_model->selected() : QString();
}

// Builds afresh, on each read, what the detail pane shows for the selected entry. The map is empty
// when nothing is selected; some keys are set only with a session or with an alert the center
// still has, so the view should test hasSession and hasAlert first.
QVariantMap InboxWindow::detail() const
{
    const auto entry = m_model ? m_model->selection() : std::nullopt;
    if (!entry)
        return {};
    QVariantMap out;
    out[QStringLiteral("title")] = entry->title;
    out[QStringLiteral("mark")] = entry->alert ? entry->alert->provider : entry->session ? entry->session->agent : QString();
    struct Status {
        const char *text;
        const char *tone;
    };
    static const Status statuses[] = {{"Asks you", "ask"}, {"New", "new"}, {"Agent done", "ok"}, {"In progress", "info"}};
    // The need's integer value picks the line, so the table must keep the order of
    // InboxEntry::Need and have a line for each of its values.
    const Status status = statuses[int(entry->need)];
    out[QStringLiteral("status")] = QString::fromLatin1(status.text);
    // An entry that needs an answer but has no session has no agent asking, so it is drawn in the
    // "new" tone while its text stays.
    out[QStringLiteral("statusTone")] = entry->need == InboxEntry::Need::answer && !entry->session
                                            ? QStringLiteral("new")
                                            : QString::fromLatin1(status.tone);
    // An agent's question is drawn in its agent's colour.
    const QColor ask = entry->session ? InboxAgent::askTint(entry->session->agent) : QColor();
    // An invalid colour becomes an empty text, which stands for the accent.
    out[QStringLiteral("askTint")] = ask.isValid() ? ask.name() : QString();
    const QString ago = ElapsedCopy::ago(entry->at, now());
    QString provider;
    if (entry->alert) {
        // The provider's own name; its id when no provider has that id.
        const auto found = m_center ? AlertBody::registry(*m_center).provider(entry->alert->provider) : nullptr;
        provider = found ? found->name() : entry->alert->provider;
    }
    // A session alone is named by its agent's full name.
    QString agentName;
    if (entry->session) {
        // An agent that is not among the known kinds is shown by its raw text.
        const auto kind = AgentKinds::fromRawValue(entry->session->agent);
        agentName = kind ? AgentAdapters::adapter(*kind).name() : entry->session->agent;
    }
    out[QStringLiteral("subtitle")] = entry->alert ? QString(provider + QStringLiteral(" · raised ") + ago)
                                                   : QString(agentName + QStringLiteral(" · ") + ago);
    out[QStringLiteral("openTitle")] = entry->alert ? QStringLiteral("Alert page") : QStringLiteral("Terminal");
    out[QStringLiteral("openHelp")] = entry->alert ? QStringLiteral("Its page in Quenlark: history and notes")
                                                   : QStringLiteral("Its page in Quenlark, with its terminal");
    // A session takes the place of the note, so an entry with both shows no note.
    out[QStringLiteral("note")] = entry->session ? QString() : entry->note.value_or(QString());
    out[QStringLiteral("hasSession")] = entry->session.has_value();
    out[QStringLiteral("markAgent")] = entry->alert && entry->session ? entry->session->agent : QString();
    // At most one of the two marks is set: markAgent when a session works on an alert, markAlone
    // when there is a session without one.
    out[QStringLiteral("markAlone")] = !entry->alert && entry->session;
    if (entry->session) {
        // The session bar: the agent, what the hub says of it, and whether
        // it takes words now (no menu open, not asking, and running).
        const QUuid id = entry->session->id;
        // The model may have no hub. Each use below checks for that and falls back to a plain
        // value, so the bar still shows the agent's name.
        InboxHubbing *hub = m_model->hub();
        out[QStringLiteral("sessionId")] = id.toString(QUuid::WithoutBraces);
        out[QStringLiteral("agent")] = entry->session->agent;
        out[QStringLiteral("agentName")] = agentName;
        const bool asking = hub && hub->asks(id);
        const InboxHubbing::State state = hub ? hub->state(id) : InboxHubbing::State{};
        out[QStringLiteral("stateWords")] = InboxAgent::stateWords(asking, state);
        using Kind = InboxHubbing::State::Kind;
        const bool running = state.kind == Kind::starting || state.kind == Kind::working || state.kind == Kind::yourTurn;
        // The hub is tested first, so the later calls are not reached without one. A session on
        // yourTurn with a menu open gives false, as does one that needs the user, because that
        // kind is not among the running ones.
        out[QStringLiteral("takesWords")] = hub && running && !asking && !hub->menu(id) && hub->takesWords(id);
        out[QStringLiteral("replyPrompt")] = hub ? hub->replyPrompt(id) : QString();
        out[QStringLiteral("expanded")] = m_model->conversationExpanded();
    } else {
        out[QStringLiteral("expanded")] = false;
    }
    // Stays false when the center no longer has the alert; observed, expected, rule and rowCount
    // are then missing from the map.
    out[QStringLiteral("hasAlert")] = false;
    if (entry->alert && m_center)
        for (const WatchAlert &alert : m_center->alerts())
            if (alert.id == entry->alert->id) {
                out[QStringLiteral("hasAlert")] = true;
                out[QStringLiteral("observed")] = alert.observed();
                out[QStringLiteral("expected")] = alert.expected();
                out[QStringLiteral("rule")] = alert.ruleSummary();
                out[QStringLiteral("rowCount")] = int(alert.rows.size());
                // The id is compared because this can be read after the selection moved but before
                // refreshRows caught up, when m_items still holds another alert.
                out[QStringLiteral("showsItems")] = m_rowsOf && m_rowsOf->first == alert.id && m_items->isItems();
                break;
            }
    return out;
}

// Works out the action bar for the selected entry at all three densities, each with its leading
// and trailing controls. Empty when nothing is selected.
QVariantMap InboxWindow::actions() const
{
    const auto entry = m_model ? m_model->selection() : std::nullopt;
    if (!entry)
        return {};
    const bool canSnooze = m_model->canSnooze(*entry);
    InboxHubbing *hub = m_model->hub();
    // Keeps its defaults when the entry has no session or the model has no hub.
    InboxActions::SessionFacts facts;
    if (entry->session && hub) {
        using Kind = InboxHubbing::State::Kind;
        const Kind state = hub->state(entry->session->id).kind;
        facts.working = hub->isWorking(entry->session->id);
        // Wider than the running test in detail(): a session that needs the user can be ended,
        // though it takes no words.
        facts.endable = state == Kind::needsYou || state == Kind::starting || state == Kind::working || state == Kind::yourTurn;
    }
    const bool installed = hub && !hub->available().isEmpty();
    QVariantMap out;
    static const char *const names[] = {"full", "compact", "minimal"};
    for (int d = 0; d < 3; ++d) {
        // The loop's number is cast to a Density, so the names above must follow that enum's
        // order.
        const auto bar = InboxActions::bar(*entry, InboxActions::Density(d), canSnooze, facts, installed);
        out[QString::fromLatin1(names[d])] =
            QVariantMap{{QStringLiteral("leading"), controlList(bar.leading)}, {QStringLiteral("trailing"), controlList(bar.trailing)}};
    }
    return out;
}

bool InboxWindow::hasPending() const
{
    return m_model && m_model->pending();
}

QString InboxWindow::pendingWords() const
{
    // hasPending covers both a missing model and nothing pending, which makes the dereference
    // valid; the other pending getters rely on it in the same way.
    return hasPending() ? m_model->pending()->words : QString();
}

QString InboxWindow::pendingTitle() const
{
    return hasPending() ? m_model->pending()->title : QString();
}

double InboxWindow::pendingUntil() const
{
    // Milliseconds since the epoch as a double, the number type of QML, which holds them exactly.
    // Zero means nothing is pending.
    return hasPending() ? double(m_model->pending()->until.toMSecsSinceEpoch()) : 0;
}

double InboxWindow::remaining(double nowMs) const
{
    if (!hasPending())
        return 0;
    return InboxActions::remaining(m_model->pending()->until, QDateTime::fromMSecsSinceEpoch(qint64(nowMs), Qt::UTC));
}

QString InboxWindow::watchingSentence() const
{
    // Paused monitors are left out: three monitors with one paused give "2 monitors are
    // watching.", and none at all gives "0 monitors are watching."
    int watching = 0;
    if (m_center)
        for (const auto &item : m_center->items())
            watching += item.isPaused ? 0 : 1;
    return watching == 1 ? QStringLiteral("1 monitor is watching.")
                         : QString::number(watching) + QStringLiteral(" monitors are watching.");
}

int InboxWindow::replyRequest() const
{
    return m_model ? m_model->replyRequest() : 0;
}

QUrl InboxWindow::conversationView() const
{
    return m_model && m_model->hub() ? m_model->hub()->conversationView() : QUrl();
}

void InboxWindow::attachReply(ReplyDraft *draft)
{
    if (!draft)
        return;
    // The draft keeps the function and may outlive this window, so it holds a guarded pointer
    // instead of this.
    QPointer<InboxWindow> self(this);
    draft->setSend([self](const QString &words, std::function<void(bool)> done) {
        if (!self) {
            done(false);
            return;
        }
        // Remembered at the moment of sending and compared again on delivery. If the user selects
        // another entry in between, the words are not sent to that entry's session and done gets
        // false.
        const QString entry = self->selectedId();
        // Delivered from the event loop, as the agent's terminal is typed
        // into: a second Return before then finds the send under way.
        QTimer::singleShot(0, self.data(), [self, entry, words, done = std::move(done)] {
            const bool taken = self && self->m_model && self->selectedId() == entry && self->m_model->reply(words);
            done(taken);
        });
    });
}

void InboxWindow::select(const QString &entryId)
{
    if (m_model)
        m_model->setSelected(entryId);
}

QStringList InboxWindow::snoozeChoices() const
{
    // The titles keep the order of QuietPeriod::snoozes(), because act takes an index into that
    // same list for "snoozeChoice".
    QStringList titles;
    for (const QuietPeriod &period : QuietPeriod::snoozes())
        titles << period.title();
    return titles;
}

// The number's meaning depends on the op: minutes for "snooze", where zero or less means 60, an
// index for "snoozeChoice", and the answer's number for "agent"; the others ignore it. Unlike
// handleKey this drops the model's results, so a refused action makes no beep, and an unknown op
// does nothing.
void InboxWindow::act(const QString &op, int number)
{
    if (!m_model)
        return;
    if (op == QLatin1String("done"))
        m_model->done();
    else if (op == QLatin1String("resolve"))
        m_model->resolve();
    else if (op == QLatin1String("snooze"))
        m_model->snooze(QuietPeriod::minutes(number > 0 ? number : 60));
    else if (op == QLatin1String("snoozeChoice")) {
        // An index outside the list is ignored, so a wrong number snoozes nothing.
        if (number >= 0 && number < QuietPeriod::snoozes().size())
            m_model->snooze(QuietPeriod::snoozes().at(number));
    }
    else if (op == QLatin1String("agent"))
        m_model->answer(number);
    else if (op == QLatin1String("interrupt"))
        m_model->interrupt();
    else if (op == QLatin1String("end"))
        m_model->stop();
    else if (op == QLatin1String("conversation"))
        m_model->toggleConversation();
    else if (op == QLatin1String("open"))
        m_model->open();
    else if (op == QLatin1String("undo"))
        m_model->undo();
}

#include "moc_InboxWindow.cpp"
