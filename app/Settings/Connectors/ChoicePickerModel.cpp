/*
 * Loads the choices of a list for a picker and shares the answers between pickers. A change of
 * source, list, search or scope leads through keyDidChange to start, at once or after a typing
 * pause; start asks the shared store, which answers from memory, joins a running load or starts
 * one on a worker thread. Answers return on the main thread to apply, which drops those for an
 * older key by comparing generations. The shared store is touched on the main thread only, so it
 * has no lock.
 */
#include "Settings/Connectors/ChoicePickerModel.h"

#include "Connectors/Connectors.h"
#include "Support/Result.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>

// On success `choices` is set, possibly to an empty list; when it is missing the load failed and
// `error` says why.
struct ChoiceAnswer {
    std::optional<QList<Choice>> choices;
    QString error;
};

namespace {

// Lists load over the network: their own threads, as the sign-in tests.
QThreadPool &choiceLoadPool()
{
    // Never deleted: the destructor of a QThreadPool waits for its running work, so a slow network
    // call could hold up the application's exit. At most four lists load at once, and idle threads
    // end after five seconds.
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(4);
        made->setExpiryTimeout(5000);
        return made;
    }();
    return *pool;
}

// While `running` is true, `waiting` holds the callers to answer, and the time and choices are
// still those of the previous load, if there was one.
struct SharedChoiceAnswer {
    QDateTime loadedAt;
    QList<Choice> choices;
    bool running = false;
    QList<std::function<void(const ChoiceAnswer &)>> waiting;
};

// Answers by provider, connector and list; read and written on the main
// thread only.
QHash<QString, SharedChoiceAnswer> &sharedChoiceAnswers()
{
    static QHash<QString, SharedChoiceAnswer> answers;
    return answers;
}

QString choiceAnswerKey(const QString &provider, const std::optional<QString> &connector, const ChoiceList &list)
{
    // The "=" keeps a connector apart from having none: a connector named "-" becomes "=-", while
    // no connector is "-".
    QStringList parts{provider, connector ? QStringLiteral("=") + *connector : QStringLiteral("-"), list.name,
                      list.search};
    for (auto it = list.within.cbegin(); it != list.within.cend(); ++it)
        parts << it.key() << it.value();
    // The unit separator never occurs in a name, a search or a scope value
    // the user could make collide by typing.
    return parts.join(QChar(0x1F));
}

void fetchSharedChoices(const ConnectorRegistry::ProviderPointer &provider, const std::optional<QString> &connector,
                        const ChoiceList &list, const QDateTime &now, bool fresh,
                        std::function<void(const ChoiceAnswer &)> then)
{
    const QString key = choiceAnswerKey(provider->id(), connector, list);
    auto &answers = sharedChoiceAnswers();
    auto found = answers.find(key);
    // A second caller for the same key joins the load under way, even when it asks for a fresh
    // one, so one key never has two loads running.
    if (found != answers.end() && found->running) {
        found->waiting.append(std::move(then));
        return;
    }
    // An answer dated after `now` is not used. If the clock was set back, its age would be
    // negative and pass the first test for as long as the clock stays behind.
    if (found != answers.end() && !fresh && found->loadedAt.secsTo(now) < ChoicePickerModel::answerLifeSeconds
        && found->loadedAt <= now) {
        // Answers before this function returns, so callers must have their state ready before they
        // call.
        then(ChoiceAnswer{found->choices, {}});
        return;
    }
    SharedChoiceAnswer &entry = answers[key];
    entry.running = true;
    entry.waiting = {std::move(then)};
    // Captures by value, since the picker and its source may be gone before the load ends; the
    // shared pointer keeps the provider alive. The worker does not touch the shared answers.
    choiceLoadPool().start([provider, connector, list, key, now] {
        auto result = std::make_shared<Result<QList<Choice>>>(Result<QList<Choice>>::capture([&] {
            const auto *listing = dynamic_cast<const ChoiceListing *>(provider.get());
            if (!listing)
                throw MessageError(provider->name() + QStringLiteral(" offers no lists."));
            return listing->choices(list, connector);
        }));
        // Goes back to the main thread, where the application object lives. The result is held by
        // a shared pointer, so passing the function on does not copy the list.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [key, now, result] {
                auto &answers = sharedChoiceAnswers();
                // Looked up again, because other keys may have been added or removed meanwhile and
                // an older reference into the hash would no longer hold.
                auto found = answers.find(key);
                if (found == answers.end())
                    return;
                // Taken out, and the entry brought up to date, before any callback runs: a
                // callback may ask for choices again and change the hash.
                const auto waiting = std::move(found->waiting);
                ChoiceAnswer answer;
                if (result->ok()) {
                    found->running = false;
                    // The time the load was asked for, not when it ended, so a slow load uses up
                    // part of the answer's life.
                    found->loadedAt = now;
                    found->choices = result->value();
                    answer.choices = result->value();
                } else {
                    // A failure is not kept: the next picker asks again.
                    answers.erase(found);
                    answer.error = result->error().message;
                }
                for (const auto &each : waiting)
                    each(answer);
            },
            Qt::QueuedConnection);
    });
}

} // namespace

ChoiceSource::ChoiceSource(ConnectorRegistry::ProviderPointer provider, std::optional<QString> connector, QObject *parent)
    : QObject(parent), m_provider(std::move(provider)), m_connector(std::move(connector))
{
}

const ChoiceListing *ChoiceSource::listing() const
{
    return dynamic_cast<const ChoiceListing *>(m_provider.get());
}

void ChoiceSource::forgetAnswers()
{
    auto &answers = sharedChoiceAnswers();
    for (auto it = answers.begin(); it != answers.end();) {
        // A running entry must stay: its load finds its waiting callers through it, and without it
        // those pickers would show as loading without end.
        if (it->running)
            ++it;
        else
            it = answers.erase(it);
    }
}

ChoicePickerModel::ChoicePickerModel(QObject *parent) : QObject(parent), m_clock(SystemClock::shared())
{
    // The ticker compares the clock with m_due, so a search starts up to about 100 ms after its
    // pause is over.
    m_ticker.setInterval(100);
    connect(&m_ticker, &QTimer::timeout, this, &ChoicePickerModel::tick);
    // Properties set one after the other when the picker is made start one
    // load, on the next turn of the event loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Until this is set, keyDidChange returns at once, so the setters called during
            // creation start nothing.
            m_completed = true;
            keyDidChange();
        },
        Qt::QueuedConnection);
}

ChoicePickerModel::~ChoicePickerModel() = default;

QDateTime ChoicePickerModel::now() const
{
    return m_clock->now();
}

void ChoicePickerModel::setSource(ChoiceSource *source)
{
    if (m_source == source)
        return;
    m_source = source;
    Q_EMIT keyChanged();
    keyDidChange();
}

void ChoicePickerModel::setList(const QString &list)
{
    if (m_list == list)
        return;
    m_list = list;
    Q_EMIT keyChanged();
    keyDidChange();
}

void ChoicePickerModel::setSearch(const QString &search)
{
    if (m_search == search)
        return;
    m_search = search;
    Q_EMIT keyChanged();
    keyDidChange();
}

QVariantMap ChoicePickerModel::within() const
{
    QVariantMap map;
    for (auto it = m_within.cbegin(); it != m_within.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

void ChoicePickerModel::setWithin(const QVariantMap &within)
{
    QMap<QString, QString> scope;
    // Values become strings before the comparison, so a map that differs only in value types, such
    // as 5 and "5", does not load again.
    for (auto it = within.cbegin(); it != within.cend(); ++it)
        scope.insert(it.key(), it.value().toString());
    if (scope == m_within)
        return;
    m_within = scope;
    Q_EMIT keyChanged();
    keyDidChange();
}

void ChoicePickerModel::setKept(const QStringList &kept)
{
    if (m_kept == kept)
        return;
    // Does not load: the kept ids only count when the next answer is merged.
    m_kept = kept;
    Q_EMIT keptChanged();
}

void ChoicePickerModel::keyDidChange()
{
    if (!m_completed)
        return;
    // Whatever was in flight is for the old key.
    ++m_generation;
    m_due.reset();
    m_ticker.stop();
    // Cleared here because the old load's answer will be dropped and could not do it, and the new
    // key may have nothing to load.
    if (m_loading) {
        m_loading = false;
        Q_EMIT changed();
    }
    if (!m_source || !m_source->listing() || m_list.isEmpty())
        return;
    // An empty search loads at once. A typed one waits, and each further change moves the due
    // time, so only the last text of a quick run is asked for.
    if (m_search.isEmpty()) {
        start(false);
        return;
    }
    m_due = now().addMSecs(searchPauseMs);
    m_ticker.start();
}

void ChoicePickerModel::tick()
{
    if (!m_due || now() < *m_due)
        return;
    m_due.reset();
    m_ticker.stop();
    start(false);
}

void ChoicePickerModel::reload()
{
    // Drops a pending search and the answer under way, then asks past the stored answer without
    // the typing pause.
    ++m_generation;
    m_due.reset();
    m_ticker.stop();
    if (m_source && m_source->listing() && !m_list.isEmpty())
        start(true);
}

void ChoicePickerModel::start(bool fresh)
{
    const quint64 generation = m_generation;
    // Set before the fetch, because a stored answer calls apply within it; set afterwards, the
    // picker would stay in the loading state.
    m_loading = true;
    Q_EMIT changed();
    // The callback can outlive the picker in the list of waiting callers; the pointer is then null
    // and the answer is skipped.
    QPointer<ChoicePickerModel> self(this);
    fetchSharedChoices(m_source->provider(), m_source->connector(), ChoiceList(m_list, m_search, m_within), now(),
                       fresh, [self, generation](const ChoiceAnswer &answer) {
                           if (self)
                               self->apply(generation, answer);
                       });
}

void ChoicePickerModel::apply(quint64 generation, const ChoiceAnswer &answer)
{
    // The loading state is left alone, as it now belongs to the newer key. The dropped answer is
    // still stored for the next picker that asks for it.
    if (generation != m_generation)
        return;
    m_loading = false;
    if (answer.choices) {
        m_choices = merged(*answer.choices, m_choices, m_kept);
        m_problem.clear();
        m_loaded = true;
    } else {
        // The earlier choices stay, so a failed reload does not empty the picker.
        m_problem = problemSentence(answer.error);
    }
    Q_EMIT changed();
}

QString ChoicePickerModel::problemSentence(const QString &message)
{
    return QStringLiteral("Couldn't load the list: ") + message + QStringLiteral(" Type the values instead.");
}

QList<Choice> ChoicePickerModel::merged(const QList<Choice> &answer, const QList<Choice> &old, const QStringList &kept)
{
    // Keeps the titles of chosen values the new answer leaves out. With the answer a, b, the old
    // choices b, c, d and b, c kept, the result is a, b, c: b is already listed and d was not
    // kept.
    QList<Choice> result = answer;
    for (const Choice &choice : old) {
        if (!kept.contains(choice.id))
            continue;
        const bool listed = std::any_of(answer.cbegin(), answer.cend(), [&](const Choice &each) { return each.id == choice.id; });
        if (!listed)
            result.append(choice);
    }
    return result;
}

QVariantList ChoicePickerModel::choiceItems() const
{
    QVariantList items;
    for (const Choice &choice : m_choices)
        items.append(QVariantMap{{QStringLiteral("id"), choice.id},
                                 {QStringLiteral("title"), choice.title},
                                 {QStringLiteral("detail"), choice.detail.value_or(QString())}});
    return items;
}

QVariantList ChoicePickerModel::menuOptions(const QString &selection, const QString &none) const
{
    // The entry for no choice comes first, with an empty value. A selection that is not among the
    // choices follows under its own id, so the menu can still show what is set, for instance
    // before the list has loaded.
    QVariantList options{QVariantMap{{QStringLiteral("value"), QString()}, {QStringLiteral("label"), none}}};
    const bool listed = std::any_of(m_choices.cbegin(), m_choices.cend(), [&](const Choice &c) { return c.id == selection; });
    if (!selection.isEmpty() && !listed)
        options.append(QVariantMap{{QStringLiteral("value"), selection}, {QStringLiteral("label"), selection}});
    for (const Choice &choice : m_choices)
        options.append(QVariantMap{
            {QStringLiteral("value"), choice.id},
            {QStringLiteral("label"), choice.detail ? choice.title + QStringLiteral(" · ") + *choice.detail : choice.title}});
    return options;
}

QStringList ChoicePickerModel::unlisted(const QStringList &values) const
{
    return Choices::unlisted(values, m_choices);
}

QVariantList ChoicePickerModel::suggestions(const QString &typed, const QStringList &chosen) const
{
    // Same keys as in choiceItems, with an empty string for a missing detail, so a view can draw
    // both the same way.
    QVariantList items;
    for (const Choice &choice : Choices::suggestions(m_choices, typed, chosen))
        items.append(QVariantMap{{QStringLiteral("id"), choice.id},
                                 {QStringLiteral("title"), choice.title},
                                 {QStringLiteral("detail"), choice.detail.value_or(QString())}});
    return items;
}

#include "moc_ChoicePickerModel.cpp"
