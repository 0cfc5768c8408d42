/*
 * Holds the state behind the welcome window and tells its view what changed through signals. Steps
 * go through move(), which changes the flow, emits and closes the window once the flow is
 * finished; edge changes, pulses and form closing finish in delayed actions run by later().
 * Connectors and recommended monitors are read again from the watch center, and signals go out
 * only when the result differs. The context's callbacks and objects may be absent, and most
 * actions then do less or nothing.
 */
#include "Onboarding/OnboardingModel.h"

#include "Inbox/InboxEntry.h"
#include "Settings/Connectors/ConnectorFormModel.h"
#include "Settings/Connectors/ConnectorFormRules.h"
#include "Settings/Connectors/ProviderCatalogue.h"
#include "Shell/LoginItem.h"
#include "WatchCenter/Log.h"
#include "WatchCenter/WatchCenter.h"

#include "Support/Clock.h"

#include <QtCore/QLocale>
#include <QtCore/QSet>
#include <QtCore/QTimer>

OnboardingModel::OnboardingModel(OnboardingStep step, OnboardingContext context, bool reduceMotion, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_flow(step), m_reduceMotion(reduceMotion)
{
    bool currentlyOn = false;
    if (m_context.loginItem) {
        // Refreshed before it is read and before the signals are connected, so the switch starts
        // from the current status.
        m_context.loginItem->refresh();
        currentlyOn = m_context.loginItem->isOn();
        connect(m_context.loginItem, &LoginItemController::statusChanged, this, &OnboardingModel::loginChanged);
        connect(m_context.loginItem, &LoginItemController::problemChanged, this, &OnboardingModel::loginChanged);
    }
    m_opensAtLogin = Onboarding::initialLoginSwitch(m_context.completed, currentlyOn);
    m_notchEdge = m_context.currentEdge ? m_context.currentEdge() : m_context.previewEdge;
    // Monitors added or removed elsewhere change the offer.
    if (m_context.center)
        connect(m_context.center, &WatchCenter::itemsChanged, this, &OnboardingModel::readRecommended);
    // Nobody outside is connected yet, so the signals emitted here go unheard; the view reads the
    // values once it is bound.
    readConnectors();
    if (step == OnboardingStep::firstTool && m_context.previewForm && ProviderEntry::named(*m_context.previewForm))
        setForm(m_context.previewForm);
}

OnboardingModel::~OnboardingModel() = default;

void OnboardingModel::later(int ms, std::function<void()> action)
{
    // The context's own scheduler knows nothing of this object's lifetime, so the action checks
    // that the model still exists. The timer below is also tied to it as its context object.
    QPointer<OnboardingModel> self(this);
    auto guarded = [self, action = std::move(action)] {
        if (self)
            action();
    };
    if (m_context.later)
        m_context.later(ms, std::move(guarded));
    else
        QTimer::singleShot(ms, this, std::move(guarded));
}

// The title depends on both the step and the connected list, which is why move() and
// readConnectors() each emit primaryChanged. "Skip" appears under the same condition that makes
// performPrimary() skip.
QString OnboardingModel::primaryTitle() const
{
    switch (m_flow.step) {
    case OnboardingStep::firstTool:
        return m_connected.isEmpty() ? QStringLiteral("Skip") : QStringLiteral("Continue");
    case OnboardingStep::ready:
        return QStringLiteral("Start");
    default:
        return QStringLiteral("Continue");
    }
}

bool OnboardingModel::primaryProminent() const
{
    return !(m_flow.step == OnboardingStep::firstTool && m_connected.isEmpty());
}

void OnboardingModel::setSide(std::optional<OnboardingPlacement::Side> side)
{
    if (side == m_side)
        return;
    m_side = side;
    Q_EMIT sideChanged();
}

// Ids missing from the catalogue are left out; if no name is left the text is empty rather than a
// bare " connected".
QString OnboardingModel::connectedText() const
{
    QStringList names;
    for (const QString &id : m_connected)
        if (const auto entry = ProviderEntry::named(id))
            names << entry->name;
    if (names.isEmpty())
        return {};
    return QLocale(QLocale::English).createSeparatedList(names) + QStringLiteral(" connected");
}

// The colour is padded to six hex digits, so 0x00FF7F becomes "#00ff7f" and keeps its leading
// zeros.
QVariantList OnboardingModel::tiles() const
{
    QVariantList tiles;
    for (const ProviderEntry &entry : ProviderEntry::all())
        tiles << QVariantMap{{QStringLiteral("id"), entry.id},
                             {QStringLiteral("name"), entry.name},
                             {QStringLiteral("color"), QStringLiteral("#%1").arg(entry.brandColor, 6, 16, QLatin1Char('0'))},
                             {QStringLiteral("connected"), m_connected.contains(entry.id)}};
    return tiles;
}

// Changes the window's switch only; the login item itself is not touched here.
void OnboardingModel::setOpensAtLogin(bool on)
{
    if (on == m_opensAtLogin)
        return;
    m_opensAtLogin = on;
    Q_EMIT opensAtLoginChanged();
}

bool OnboardingModel::loginNeedsApproval() const
{
    return m_context.loginItem && m_context.loginItem->needsApproval();
}

QString OnboardingModel::loginProblem() const
{
    return m_context.loginItem ? m_context.loginItem->problemText() : QString();
}

QObject *OnboardingModel::form() const
{
    return m_form.data();
}

QString OnboardingModel::addingTitle() const
{
    return m_adding ? ConnectorFormRules::addingTitle(*m_adding) : QString();
}

QString OnboardingModel::addingSubtitle() const
{
    if (!m_adding || !m_context.center)
        return {};
    // The local variable keeps the provider alive while its raw pointer is in use.
    const auto provider = m_context.center->makeRegistry().provider(*m_adding);
    return ConnectorFormRules::addingSubtitle(provider.get());
}

QString OnboardingModel::inboxShortcut() const
{
    return Inbox::shortcut();
}

// The direction is set before flowChanged, the signal that announces both step and direction. That
// signal goes out even if the change left the flow as it was, while primaryChanged needs a real
// difference. Closing comes last, so listeners have seen the final flow by then.
void OnboardingModel::move(int direction, const std::function<void(OnboardingFlow &)> &change)
{
    m_direction = direction;
    const OnboardingFlow before = m_flow;
    change(m_flow);
    if (!(before == m_flow)) {
        qCInfo(Log::watch(), "welcome: step %d", static_cast<int>(m_flow.step));
        Q_EMIT primaryChanged();
    }
    Q_EMIT flowChanged();
    if (m_flow.isFinished && closeWindow)
        closeWindow();
}

void OnboardingModel::performPrimary()
{
    if (m_flow.step == OnboardingStep::firstTool && m_connected.isEmpty())
        move(1, [](OnboardingFlow &flow) { flow.skip(); });
    else
        move(1, [](OnboardingFlow &flow) { flow.next(); });
}

void OnboardingModel::back()
{
    move(-1, [](OnboardingFlow &flow) { flow.back(); });
}

// A number that is no known step is ignored.
void OnboardingModel::revisit(int step)
{
    if (const auto earlier = OnboardingSteps::fromRaw(step))
        move(-1, [earlier](OnboardingFlow &flow) { flow.revisit(*earlier); });
}

void OnboardingModel::moveNotch(const QString &raw)
{
    const auto edge = NotchEdges::fromRaw(raw);
    if (!edge)
        return;
    // With a surface, the pick is compared with the edge it has now, since m_notchEdge may lag
    // behind a move made elsewhere. Without one, only the model's own edge changes.
    if (m_context.moveNotch) {
        const NotchEdge now = m_context.currentEdge ? m_context.currentEdge() : m_notchEdge;
        if (now == *edge)
            return;
        m_context.moveNotch(*edge);
        edgeChanged(*edge);
    } else {
        if (m_notchEdge == *edge)
            return;
        edgeChanged(*edge);
    }
    m_announcement = QStringLiteral("Island moved to the ") + NotchEdges::rawValue(*edge) + QStringLiteral(" edge");
    Q_EMIT announced(m_announcement);
    // The pulse waits for the move to settle, and as it is not the automatic one it does not use
    // that one up.
    later(afterMoveMs, [this] { pulseNotch(false); });
}

// Picks up an edge changed elsewhere, without the announcement and pulse that follow a pick made
// here.
void OnboardingModel::readEdge()
{
    if (!m_context.currentEdge)
        return;
    const NotchEdge now = m_context.currentEdge();
    if (now != m_notchEdge)
        edgeChanged(now);
}

void OnboardingModel::edgeChanged(NotchEdge edge)
{
    if (edge != m_notchEdge) {
        m_notchEdge = edge;
        Q_EMIT notchEdgeChanged();
    }
    // Scheduled even when the edge was already known, so the window controller still hears of the
    // move.
    later(afterMoveMs, [this] {
        if (notchMoved)
            notchMoved();
    });
}

void OnboardingModel::pulseNotch(bool automatic)
{
    if (automatic) {
        if (m_autoPulsed)
            return;
        // Marked before the reduced motion check, so the single automatic pulse counts as used
        // even when nothing is shown.
        m_autoPulsed = true;
    }
    if (m_reduceMotion)
        return;
    if (m_context.attention)
        m_context.attention();
    m_notchOpen = true;
    Q_EMIT pulseChanged();
    // Only the latest pulse folds back.
    const quint64 generation = ++m_foldGeneration;
    // With pulses at 0 and 1000 ms, the first timer fires at 1600 ms, finds a newer generation and
    // does nothing; the second folds the island at 2600 ms. The replay is offered from the first
    // fold onwards.
    later(pulseMs, [this, generation] {
        if (generation != m_foldGeneration)
            return;
        m_notchOpen = false;
        m_offersReplay = true;
        Q_EMIT pulseChanged();
    });
}

// Replaces the open form, or only removes it when given no provider. The old form has its test
// stopped and is deleted from the event loop, while m_form is cleared at once so that form() no
// longer returns it.
void OnboardingModel::setForm(std::optional<QString> providerID)
{
    if (m_form) {
        m_form->stopTest();
        m_form->deleteLater();
        m_form = nullptr;
    }
    // Set even if no form can be made below, so adding() and the title may be filled while form()
    // is null.
    m_adding = std::move(providerID);
    if (m_adding && m_context.center) {
        const auto provider = m_context.center->makeRegistry().provider(*m_adding);
        if (provider) {
            ConnectorFormModel::Options options;
            options.provider = provider;
            options.cancelTitle = QStringLiteral("Back");
            options.clock = std::make_shared<SystemClock>();
            m_form = new ConnectorFormModel(std::move(options), this);
            // Saving and cancelling end alike: closeForm() reads the connectors again, which is
            // how a newly saved one shows up.
            connect(m_form, &ConnectorFormModel::saved, this, &OnboardingModel::closeForm);
            connect(m_form, &ConnectorFormModel::cancelled, this, &OnboardingModel::closeForm);
        }
    }
    Q_EMIT formChanged();
}

void OnboardingModel::openForm(const QString &providerID)
{
    if (!ProviderEntry::named(providerID))
        return;
    // Direction and window are prepared before setForm() emits formChanged, so a view reacting to
    // that signal finds both up to date.
    m_direction = 1;
    if (formShown)
        formShown(true);
    setForm(providerID);
}

void OnboardingModel::closeForm()
{
    if (!m_adding)
        return;
    m_direction = -1;
    // Read right away, so the connected list and the primary button are current before the form
    // leaves.
    readConnectors();
    // Not inside the form's own signal: the form goes after it returns.
    later(0, [this] {
        // Checked again because several closes can be queued before the first one runs; the later
        // ones then find nothing to do.
        if (!m_adding)
            return;
        setForm(std::nullopt);
        if (formShown)
            formShown(false);
    });
}

void OnboardingModel::readConnectors()
{
    if (!m_context.center)
        return;
    // Comes before the comparison below, so the offer is refreshed even when the connected
    // providers stay the same.
    readRecommended();
    QSet<QString> providers;
    for (const Connector &connector : m_context.center->makeRegistry().connectors())
        providers.insert(connector.provider);
    QStringList connected;
    // Walking the catalogue gives a fixed order and lists a provider once however many connectors
    // it has, so the lists can be compared directly.
    for (const ProviderEntry &entry : ProviderEntry::all())
        if (providers.contains(entry.id))
            connected << entry.id;
    if (connected == m_connected)
        return;
    m_connected = connected;
    Q_EMIT connectedChanged();
    Q_EMIT primaryChanged();
}

void OnboardingModel::showConnectors(const std::optional<QString> &adding)
{
    if (m_flow.step != OnboardingStep::firstTool) {
        // Steps are compared by number: coming from an earlier step moves forward, from a later
        // one back.
        const int direction = static_cast<int>(m_flow.step) < static_cast<int>(OnboardingStep::firstTool) ? 1 : -1;
        move(direction, [](OnboardingFlow &flow) { flow.open(OnboardingStep::firstTool); });
    }
    if (adding && ProviderEntry::named(*adding))
        openForm(*adding);
    else
        closeForm();
}

// Does not go through move(), so closeWindow is not called from within a window that is already
// closing.
void OnboardingModel::closeFlow()
{
    if (!m_flow.isFinished) {
        m_flow.close();
        Q_EMIT flowChanged();
    }
}

void OnboardingModel::readRecommended()
{
    if (!m_context.center)
        return;
    const QList<RecommendedMonitors::Recommendation> now =
        RecommendedMonitors::offered(*m_context.center, m_context.center->makeRegistry().connectors());
    if (now == m_recommended)
        return;
    m_recommended = now;
    // An outcome belongs to the offer it came from, so a changed offer drops the old confirmation
    // or error.
    m_outcome.reset();
    Q_EMIT recommendedChanged();
}

void OnboardingModel::addRecommended()
{
    if (!m_context.center)
        return;
    const auto outcome = RecommendedMonitors::add(*m_context.center, m_context.center->makeRegistry().connectors());
    if (!outcome)
        return;
    // Must run before m_outcome is set: the added monitors change the offer, and readRecommended()
    // then clears the outcome. A later reading with the same offer returns early and leaves the
    // new outcome in place.
    readConnectors();
    m_outcome = outcome;
    m_announcement = outcome->message();
    qCInfo(Log::watch(), "welcome: %s", qUtf8Printable(m_announcement));
    Q_EMIT announced(m_announcement);
    // Emitted again because the signal from readConnectors(), if there was one, went out before
    // the outcome was stored.
    Q_EMIT recommendedChanged();
}

namespace {

QString onboardingCountedMonitors(qsizetype n)
{
    return QString::number(n) + (n == 1 ? QStringLiteral(" monitor") : QStringLiteral(" monitors"));
}

} // namespace

bool OnboardingModel::showsRecommended() const
{
    if (!m_recommended.isEmpty())
        return true;
    return m_outcome && !m_outcome->problem;
}

// A provider that the catalogue lacks is shown by its id in white.
QVariantList OnboardingModel::recommendedMarks() const
{
    QVariantList marks;
    for (const QString &id : RecommendedMonitors::providers(m_recommended)) {
        const auto entry = ProviderEntry::named(id);
        marks << QVariantMap{{QStringLiteral("provider"), id},
                             {QStringLiteral("name"), entry ? entry->name : id},
                             {QStringLiteral("color"),
                              QStringLiteral("#%1").arg(entry ? entry->brandColor : 0xFFFFFFu, 6, 16, QLatin1Char('0'))}};
    }
    return marks;
}

QString OnboardingModel::recommendedDetail() const
{
    if (m_recommended.isEmpty())
        return {};
    return QString::number(m_recommended.size()) + QStringLiteral(" for ") + RecommendedMonitors::tools(m_recommended);
}

QString OnboardingModel::recommendedShortDetail() const
{
    if (m_recommended.isEmpty())
        return {};
    return onboardingCountedMonitors(m_recommended.size()) + QStringLiteral(" for ")
           + QString::number(RecommendedMonitors::providers(m_recommended).size()) + QStringLiteral(" tools");
}

QString OnboardingModel::recommendedTitles() const
{
    return RecommendedMonitors::titles(m_recommended);
}

QString OnboardingModel::recommendedAddLabel() const
{
    if (m_recommended.isEmpty())
        return {};
    return QStringLiteral("Add ") + onboardingCountedMonitors(m_recommended.size()) + QStringLiteral(" for ")
           + RecommendedMonitors::tools(m_recommended);
}

// The message needs a standing offer; once nothing is left to add, a failure is no longer shown.
QString OnboardingModel::recommendedProblem() const
{
    if (m_recommended.isEmpty() || !m_outcome || !m_outcome->problem)
        return {};
    return m_outcome->message();
}

QString OnboardingModel::addedTitle() const
{
    if (!m_outcome || m_outcome->problem)
        return {};
    return QStringLiteral("Added ") + onboardingCountedMonitors(m_outcome->added);
}

QString OnboardingModel::addedDetail() const
{
    if (!m_outcome || m_outcome->problem)
        return {};
    // The wording follows the count in addedTitle(): one monitor gives "It's", other counts
    // "They're".
    return (m_outcome->added == 1 ? QStringLiteral("It's") : QStringLiteral("They're"))
           + QStringLiteral(" in Settings › Monitors, to change as you like.");
}

#include "moc_OnboardingModel.cpp"
