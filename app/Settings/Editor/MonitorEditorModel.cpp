/*
 * Holds the state behind the monitor editor: one draft, its query text or form values, a test run,
 * a cost estimate and the save. openNew and openFile both reset first and then hand over to
 * startFrom, except that a file that does not parse opens as raw text. Edits pass through touched
 * or setQuery, which drop stale caches and then publish; publish refreshes the cards and signals
 * the page. Slow work runs on a small pool and returns to the main thread, where a counter taken
 * at the start tells whether the answer is still wanted. Nearly everything that compares, tests or
 * writes a monitor goes through current(), not the bare draft.
 */
#include "Settings/Editor/MonitorEditorModel.h"

#include "Settings/Kit/FileChooser.h"

#include "Agents/AgentAdapter.h"
#include "Connectors/CellDisplay.h"
#include "Connectors/ItemDetailing.h"
#include "Connectors/Items.h"
#include "Items/ItemAtoms.h"
#include "Items/RowsTableModel.h"
#include "Settings/Editor/EditorWords.h"
#include "Settings/Monitors/MonitorExamples.h"
#include "Support/StoredFile.h"
#include "Support/WhitespaceAndNewlines.h"
#include "Watch/MonitorFileText.h"
#include "Watch/ScheduleEditing.h"
#include "Watch/WatchFileParser.h"
#include "Watch/WatchFolder.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>

namespace {

bool editorBlank(const QString &text)
{
    return WatchFileParser::trimmedBlanks(text).isEmpty();
}

// Runs blocking work on the editor's pool and hands the answer to the main
// thread, where `then` runs unless the model is gone.
template <typename T>
void editorOffMain(MonitorEditorModel *model, std::function<T()> work, std::function<void(MonitorEditorModel *, Result<T>)> then)
{
    // The guard is copied through the pool thread but only tested and used in the queued call on
    // the main thread, where the model lives, so the model cannot vanish between the test and the
    // use.
    QPointer<MonitorEditorModel> guarded(model);
    MonitorEditorModel::pool().start([guarded, work = std::move(work), then = std::move(then)]() mutable {
        // The outcome is carried as a Result, value or error, so each `then` has to test it before
        // reading the value.
        Result<T> result = Result<T>::capture(work);
        // The application object is the context here, not the model: the model may be destroyed
        // while the work runs, and this code is still on a pool thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guarded, then = std::move(then), result = std::move(result)]() mutable {
                if (guarded)
                    then(guarded.data(), std::move(result));
            },
            Qt::QueuedConnection);
    });
}

} // namespace

MonitorEditorModel::MonitorEditorModel(QObject *parent)
    : MonitorEditorModel(MonitorEditorServices::installed(), parent)
{
}

MonitorEditorModel::MonitorEditorModel(MonitorEditorServices services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_previewRows(new RowsTableModel(this)),
      m_header(new HeaderCard(*this)), m_queryBody(new QueryBodyCard(*this)), m_testRun(new TestRunCard(*this)),
      m_alertRule(new AlertRuleCard(*this)), m_schedule(new ScheduleCard(*this)), m_advanced(new AdvancedCard(*this)),
      m_agents(new AgentsCard(*this)), m_footer(new FooterCard(*this))
{
    connect(this, &MonitorEditorModel::queryTextChanged, m_queryBody, &QueryBodyCard::textChanged);
    if (!m_services.delays)
        m_services.delays = EditorDelays::timers();
    if (!m_services.registry)
        m_services.registry = [] { return ConnectorRegistry(); };
    if (!m_services.sounds)
        m_services.sounds = MonitorEditorServices::installed().sounds;
    if (!m_services.play)
        m_services.play = MonitorEditorServices::installed().play;
    // What the page hears of an edit includes the tables of the new text.
    connect(this, &MonitorEditorModel::changed, this, [this] {
        // The two rounds differ from an edit until its tables are known, so repeated publishes for
        // the same text do not ask again once the answer is in.
        if (m_shownTablesRound != m_tablesRound)
            askTables();
    });
}

MonitorEditorModel::~MonitorEditorModel()
{
    // Cancels the test and takes back scheduled work before the members go; answers still on the
    // pool find their guard empty.
    close();
}

QThreadPool &MonitorEditorModel::pool()
{
    // One pool shared by all editors, made on first use and never deleted, so no pool destructor
    // waits at exit for a running query. With two threads, a third piece of work queues until one
    // is free.
    static QThreadPool *editorPool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(2);
        made->setExpiryTimeout(30000);
        return made;
    }();
    return *editorPool;
}

QDateTime MonitorEditorModel::now() const
{
    return m_services.delays->now();
}

// Returns the editor to nothing open. The kind, provider and draft are left as they were and
// replaced in startFrom, so m_open is what tells whether they count.
void MonitorEditorModel::reset()
{
    // Must come before m_testRows is cleared below: dropTest empties the preview table only while
    // m_testRows is still set.
    close();
    m_formHeld = false;
    invalidate();
    m_defaultsCache.reset();
    m_open = false;
    m_openProblem.clear();
    m_raw = false;
    m_rawText.clear();
    m_fileText.reset();
    m_path.clear();
    m_fileID.clear();
    m_saveError.reset();
    m_savedID.reset();
    m_conflictDisk.reset();
    m_conflictOurs.reset();
    m_testRows.reset();
    m_testError.clear();
    m_testState = TestState::idle;
    m_cost.reset();
    m_costPlace.reset();
    m_asText = false;
    m_showsAdvanced = false;
    m_rule = ValidationRule();
}

// Common end of both ways to open. It expects reset() to have run and m_isNew, m_registry and, for
// a validation, m_rule to be set already, since current() reads the rule.
bool MonitorEditorModel::startFrom(const MonitorKind &kind, std::shared_ptr<const ConnectorProvider> provider,
                                   MonitorDraft draft)
{
    invalidate();
    m_defaultsCache.reset();
    m_kind = kind;
    m_provider = std::move(provider);
    m_connectors = m_provider ? m_provider->connectors() : QList<Connector>();
    m_draft = std::move(draft);
    // The alert is split into trigger, comparison and threshold for editing, and current() joins
    // them again. Any other alert starts the count fields at "greater than 0", ready if the user
    // switches to counting.
    if (m_draft.alert.kind == AlertRule::Kind::rowCount) {
        m_trigger = Trigger::count;
        m_comparison = m_draft.alert.comparison;
        m_threshold = m_draft.alert.threshold;
    } else {
        m_trigger = Trigger::newRows;
        m_comparison = AlertRule::Comparison::greater;
        m_threshold = 0;
    }
    // Needs m_kind, m_provider and m_draft set above. Text the form cannot read opens as text,
    // with the kind's blank form kept as the values to fall back on.
    if (const auto body = keyValueBody()) {
        const auto read = body->form.read(m_draft.sql);
        m_asText = !read;
        m_lastForm = read.value_or(body->form.blank);
    }
    // The baseline for isEdited and for merging on save. It is taken from current(), so the kind,
    // rule SQL and alert that current() fills in do not count as edits of a monitor just opened.
    m_startCurrent = current();
    m_lastCurrent = m_startCurrent;
    m_open = true;
    m_summaryAt = now();
    updateCost();
    publish();
    Q_EMIT queryTextChanged();
    Q_EMIT queryReplaced();
    return true;
}

bool MonitorEditorModel::openNew(const QString &kindId, const QString &connector, const QString &query,
                                 const QString &title, const QVariantMap &rule, const QString &alert)
{
    reset();
    m_registry = m_services.registry();
    m_isNew = true;
    std::shared_ptr<const ConnectorProvider> provider = m_registry.provider(MonitorKind::providerOfKind(kindId));
    std::optional<MonitorKind> found;
    if (provider)
        for (const MonitorKind &each : provider->monitorKinds())
            if (each.id == kindId)
                found = each;
    // m_open stays false here, which is why problemText answers with m_openProblem.
    if (!found) {
        m_openProblem = QStringLiteral("No monitor kind named ") + kindId + QStringLiteral(".");
        publish();
        return false;
    }
    const std::optional<AlertRule> alertRule =
        alert.isEmpty() ? std::nullopt : AlertRule::fromHeaderValue(alert);
    MonitorDraft draft = MonitorDraft::fromKind(*found, title, query, alertRule);
    // An empty connector keeps whatever connection the new draft came with.
    if (!connector.isEmpty())
        draft.connection = connector;
    // Set after reset(), which clears the rule, and before startFrom, whose baseline includes the
    // rule's SQL. A condition that is not recognised becomes isNull.
    if (!rule.isEmpty()) {
        m_rule.table = rule.value(QStringLiteral("table")).toString();
        m_rule.column = rule.value(QStringLiteral("column")).toString();
        m_rule.condition = ValidationRule::conditionFromRawValue(rule.value(QStringLiteral("condition")).toString())
                               .value_or(ValidationRule::Condition::isNull);
        m_rule.value = rule.value(QStringLiteral("value")).toString();
    }
    return startFrom(*found, provider, std::move(draft));
}

// Returns false only when the file cannot be read. A file that reads but does not parse still
// opens, as raw text, and returns true.
bool MonitorEditorModel::openFile(const QString &path)
{
    reset();
    m_registry = m_services.registry();
    m_isNew = false;
    m_path = path;
    const QFileInfo info(path);
    m_fileID = info.fileName();
    QString text;
    try {
        text = WatchFolder::readFile(path);
    } catch (const QuenlarkError &error) {
        m_openProblem = error.message();
        publish();
        return false;
    }
    // The text as opened is kept for three uses: telling whether raw text was edited, merging the
    // draft's changes into it, and giving the save what it should expect to replace.
    m_fileText = text;
    const WatchFileResult read = WatchFileParser::parse(m_fileID, text, m_services.zone);
    if (const auto *error = std::get_if<WatchFileError>(&read)) {
        // Shown as its whole text with the reason; written only as typed.
        m_raw = true;
        m_rawText = text;
        m_openProblem = EditorWords::unreadable(error->message());
        // Raw mode has no known kind, so an empty one with a plain row noun replaces the kind of a
        // monitor opened before.
        m_kind = MonitorKind();
        m_kind.noun = MonitorKind::Noun::row();
        m_open = true;
        publish();
        Q_EMIT queryTextChanged();
        Q_EMIT queryReplaced();
        return true;
    }
    const WatchDefinition &definition = std::get<WatchDefinition>(read);
    std::shared_ptr<const ConnectorProvider> provider = m_registry.providerFor(definition);
    std::optional<MonitorKind> found;
    if (provider)
        for (const MonitorKind &each : provider->monitorKinds())
            if (each.id == definition.kind)
                found = each;
    // A kind that no provider lists still opens. Its id is kept as the file has it, so current()
    // writes the same kind back.
    if (!found) {
        MonitorKind unknown;
        unknown.provider = MonitorKind::providerOfKind(definition.kind);
        unknown.id = definition.kind;
        unknown.title = definition.kind;
        unknown.noun = MonitorKind::Noun::row();
        found = unknown;
    }
    return startFrom(*found, provider, MonitorDraft::fromDefinition(definition));
}

// Stops whatever is under way but keeps the draft and any save error. It may run more than once,
// as it does when a save closes the editor and the destructor follows.
void MonitorEditorModel::close()
{
    dropTest();
    m_closeToken.cancel();
    m_closeToken = CancellationToken();
    if (m_costWork) {
        m_services.delays->cancel(*m_costWork);
        m_costWork.reset();
    }
    // Raised even when no timer was pending, because an estimate may already be running on the
    // pool; its answer then no longer matches and is dropped.
    ++m_costGeneration;
    if (m_publishWork) {
        m_services.delays->cancel(*m_publishWork);
        m_publishWork.reset();
    }
}

// ---- Derived values ----------------------------------------------------

const SQLWarehouseProvider *MonitorEditorModel::warehouse() const
{
    // Null in raw mode, where the draft does not stand for the text; tables, defaults and cost
    // estimates are then all off. Callers must test for null.
    if (!m_provider || m_raw)
        return nullptr;
    const QueryStyle style = QueryStyle::of(m_kind, *m_provider);
    if (!style.isSQL() && !style.isValidation())
        return nullptr;
    return dynamic_cast<const SQLWarehouseProvider *>(m_provider.get());
}

// The monitor as it would be tested or saved: the draft with its kind, validation SQL and alert
// replaced by what the editor holds apart from it.
MonitorDraft MonitorEditorModel::current() const
{
    MonitorDraft made = m_draft;
    const SQLWarehouseProvider *sql = warehouse();
    // An SQL or validation monitor of a warehouse takes the provider's custom SQL kind, whichever
    // kind it was opened from. This comes before the rule's SQL, which is made for that kind.
    made.kind = sql ? sql->customSQL().id : m_kind.id;
    // An incomplete rule gives empty SQL, not a half-built statement.
    if (m_provider && QueryStyle::of(m_kind, *m_provider).isValidation())
        made.sql = m_rule.isComplete() ? m_rule.sql(made.kind) : QString();
    made.alert = m_trigger == Trigger::count ? AlertRule::rowCount(m_comparison, m_threshold) : AlertRule::newRows();
    return made;
}

// To be called after any change that affects the query, connector or place. Raising the round also
// disowns a table search under way: one started in round 7 is dropped once the round is 8.
void MonitorEditorModel::invalidate()
{
    m_problemCache.reset();
    m_tablesCache.reset();
    ++m_tablesRound;
}

void MonitorEditorModel::askTables() const
{
    // One question per round. If the search fails, m_shownTablesRound stays behind, and this test
    // is what keeps every later `changed` from starting the same search again.
    if (m_tablesAsked == m_tablesRound)
        return;
    m_tablesAsked = m_tablesRound;
    const int round = m_tablesRound;
    auto *self = const_cast<MonitorEditorModel *>(this);
    const SQLWarehouseProvider *sql = warehouse();
    // tables() may have filled the cache in this round already, and without a warehouse the list
    // is empty; both cases finish here without the pool.
    if (!sql || m_tablesCache) {
        // Nothing to work out, or already known.
        const QStringList known = m_tablesCache.value_or(QStringList());
        m_shownTablesRound = round;
        if (known != m_shownTables) {
            m_shownTables = known;
            // Queued, so the card's signal goes out after the publish that led here has returned.
            QMetaObject::invokeMethod(m_queryBody, &QueryBodyCard::tablesChanged, Qt::QueuedConnection);
        }
        return;
    }
    // Everything the search needs is read here on the main thread and copied into the work, so the
    // pool thread never touches the model.
    const SQLPlace place = defaults();
    const std::optional<QString> database = !m_draft.database.isEmpty() ? std::optional<QString>(m_draft.database) : place.database;
    const std::optional<QString> schema = !m_draft.schema.isEmpty() ? std::optional<QString>(m_draft.schema) : place.schema;
    const QString text = current().sql;
    const SQLDialect dialect = sql->dialect();
    editorOffMain<QStringList>(
        self, [text, database, schema, dialect] { return SQLScope::tablesIn(text, database, schema, dialect); },
        [round](MonitorEditorModel *model, Result<QStringList> result) {
            // An answer for text edited since is dropped; the newer one comes.
            if (round != model->m_tablesRound || !result)
                return;
            model->m_tablesCache = result.value();
            // Compared before the list is replaced, so the card is told only when the tables
            // differ, not after each keystroke.
            const bool differs = model->m_shownTables != result.value();
            model->m_shownTables = result.value();
            model->m_shownTablesRound = round;
            if (differs)
                Q_EMIT model->m_queryBody->tablesChanged();
        });
}

std::optional<QString> MonitorEditorModel::problemText() const
{
    // The cache has two levels: an empty outer value means not worked out yet, while an outer
    // value holding nothing means worked out and no problem found.
    if (m_problemCache)
        return *m_problemCache;
    const auto compute = [this]() -> std::optional<QString> {
    if (!m_open)
        return m_openProblem.isEmpty() ? std::nullopt : std::optional<QString>(m_openProblem);
    if (m_raw) {
        const WatchFileResult read = WatchFileParser::parse(m_fileID, m_rawText, m_services.zone);
        if (const auto *error = std::get_if<WatchFileError>(&read))
            return error->message();
        return std::nullopt;
    }
    const bool validation = m_provider && QueryStyle::of(m_kind, *m_provider).isValidation();
    // Asked before the draft's own check: current() gives an incomplete rule empty SQL, which
    // would otherwise be reported as an empty query.
    if (validation && !m_rule.isComplete())
        return QStringLiteral("Name the table, the column and what to check.");
    const MonitorDraft made = current();
    // The draft's own problem comes before the provider's. When the name is filled in and only the
    // query is blank, the kind's own wording for an empty query replaces the general sentence;
    // with a blank name the general sentence stands.
    if (const auto sentence = made.problem()) {
        if (!editorBlank(made.name) && Text::trimmedWhitespaceAndNewlines(made.sql).isEmpty() && m_provider)
            return QueryStyle::of(m_kind, *m_provider).emptyQuery(m_provider->queryLanguage());
        return sentence;
    }
    if (m_provider)
        return m_provider->queryProblem(m_kind.id, made.sql);
    return std::nullopt;
    };
    m_problemCache = compute();
    return *m_problemCache;
}

std::optional<QString> MonitorEditorModel::connectionProblemText() const
{
    if (!m_open || m_raw)
        return std::nullopt;
    // A named connector is judged by itself, even when a default exists. Without a name the
    // default is judged, and with no default the user is asked to add a connector.
    if (m_draft.connection) {
        for (const Connector &connector : m_connectors)
            if (connector.name == *m_draft.connection)
                return connector.problem;
        return QStringLiteral("No connector named ") + *m_draft.connection + QStringLiteral(".");
    }
    for (const Connector &connector : m_connectors)
        if (connector.isDefault)
            return connector.problem;
    return QStringLiteral("Add a ") + m_header->providerName() + QStringLiteral(" connector in Connectors first.");
}

SQLPlace MonitorEditorModel::defaults() const
{
    const SQLWarehouseProvider *sql = warehouse();
    if (!sql)
        return {};
    // Read once per connector choice: the provider may read its store.
    if (!m_defaultsCache || m_defaultsCache->first != m_draft.connection)
        m_defaultsCache = std::make_pair(m_draft.connection, sql->defaults(m_draft.connection));
    return m_defaultsCache->second;
}

QStringList MonitorEditorModel::tables() const
{
    // Works the tables out on the calling thread when they are not known yet. It fills the same
    // cache as askTables, which then has nothing left to search.
    if (m_tablesCache)
        return *m_tablesCache;
    const SQLWarehouseProvider *sql = warehouse();
    if (!sql)
        return {};
    const SQLPlace place = defaults();
    const std::optional<QString> database = !m_draft.database.isEmpty() ? std::optional<QString>(m_draft.database) : place.database;
    const std::optional<QString> schema = !m_draft.schema.isEmpty() ? std::optional<QString>(m_draft.schema) : place.schema;
    m_tablesCache = SQLScope::tablesIn(current().sql, database, schema, sql->dialect());
    return *m_tablesCache;
}

// What a cost estimate depends on: connector, warehouse and interval, with the draft's own choice
// ahead of the defaults. The query text is not part of it.
MonitorEditorModel::CostPlace MonitorEditorModel::costPlace() const
{
    const SQLPlace place = defaults();
    CostPlace made;
    made.place.connector = m_draft.connection ? m_draft.connection : place.connector;
    made.place.warehouse = !m_draft.warehouse.isEmpty() ? std::optional<QString>(m_draft.warehouse) : place.warehouse;
    // The gap comes from the schedule as typed; when that does not parse or has no gap, the
    // draft's interval is used.
    const auto parsed = m_draft.parsedSchedule();
    const auto *schedule = std::get_if<Schedule>(&parsed);
    const std::optional<double> gap = schedule ? schedule->gap() : std::nullopt;
    made.interval = gap ? *gap : m_draft.interval();
    return made;
}

bool MonitorEditorModel::isEdited() const
{
    if (m_raw)
        return m_fileText && m_rawText != *m_fileText;
    const MonitorDraft made = current();
    if (made == m_startCurrent)
        return false;
    // A form that only put the same query into its own words is no edit.
    MonitorDraft left = made;
    MonitorDraft right = m_startCurrent;
    if (const auto body = keyValueBody()) {
        const auto a = body->form.read(left.sql);
        const auto b = body->form.read(right.sql);
        // Both texts read to equal form values, so the text and the original body are made equal
        // on the copies, and the comparison below is decided by the other fields alone.
        if (a && b && *a == *b) {
            left.sql = right.sql;
            left.originalBody = right.originalBody;
        }
    }
    return left != right;
}

// ---- Edits ---------------------------------------------------------------

void MonitorEditorModel::touched(bool atOnce)
{
    // First, so that publish works problems and tables out from the edited draft and not from old
    // caches.
    invalidate();
    const MonitorDraft made = current();
    // An edit that leaves the resulting monitor the same keeps the test result and any save error
    // on show.
    if (!(made == m_lastCurrent)) {
        m_lastCurrent = made;
        // A shown test result, save error or conflict goes at once.
        atOnce = atOnce || m_testState != TestState::idle || m_saveError || m_conflictDisk;
        // Has to follow the line above, which reads the test state that this call sets back to
        // idle.
        dropTest();
        m_saveError.reset();
        m_conflictDisk.reset();
        m_conflictOurs.reset();
    }
    updateCost();
    if (atOnce) {
        // The publish below covers the pending one, so the timer is taken back to avoid a second
        // round of signals.
        if (m_publishWork) {
            m_services.delays->cancel(*m_publishWork);
            m_publishWork.reset();
        }
        publish();
    } else {
        publishAfterPause();
    }
}

void MonitorEditorModel::publish()
{
    // Cards are refreshed before any signal of the model goes out, so a handler that reads a card
    // finds it up to date. `changed` comes last and on every publish; the others go only when
    // their own value differs.
    for (EditorCard *card : std::initializer_list<EditorCard *>{m_header, m_queryBody, m_testRun, m_alertRule, m_schedule,
                                                                 m_advanced, m_agents, m_footer})
        card->refresh();
    if (m_shownKind != m_kind.id || m_shownNew != m_isNew) {
        m_shownKind = m_kind.id;
        m_shownNew = m_isNew;
        Q_EMIT opened();
    }
    const auto choice = std::make_pair(m_provider.get(), m_draft.connection);
    if (choice != m_shownChoice) {
        m_shownChoice = choice;
        Q_EMIT choiceSourceChanged();
    }
    const QVariantMap shownForm = form();
    if (shownForm != m_shownForm) {
        m_shownForm = shownForm;
        Q_EMIT formChanged();
    }
    Q_EMIT changed();
}

// Each call restarts the wait, so a run of keystrokes closer together than typingPauseMs leads to
// one publish after the last.
void MonitorEditorModel::publishAfterPause()
{
    if (m_publishWork)
        m_services.delays->cancel(*m_publishWork);
    QPointer<MonitorEditorModel> guarded(this);
    m_publishWork = m_services.delays->schedule(typingPauseMs, [guarded] {
        if (!guarded)
            return;
        guarded->m_publishWork.reset();
        guarded->publish();
    });
}

void MonitorEditorModel::editDraft(const std::function<void(MonitorDraft &)> &edit)
{
    const MonitorDraft before = m_draft;
    edit(m_draft);
    // The text signals go out before touched(), and only if the query itself changed; an edit that
    // changes nothing publishes nothing.
    if (before.sql != m_draft.sql) {
        Q_EMIT queryTextChanged();
        Q_EMIT queryReplaced();
    }
    if (!(before == m_draft))
        touched();
}

// `fromEditor` means the text field already shows this text: queryReplaced is then held back, and
// publishing normally waits for a pause. Text set by code does both at once.
void MonitorEditorModel::setQuery(const QString &text, bool fromEditor)
{
    if (m_raw) {
        if (text == m_rawText)
            return;
        m_rawText = text;
        invalidate();
        // Noted before the clearing below: an error or conflict on show must vanish at once, even
        // while the user types.
        const bool shown = m_saveError || m_conflictDisk;
        m_saveError.reset();
        m_conflictDisk.reset();
        m_conflictOurs.reset();
        Q_EMIT queryTextChanged();
        if (!fromEditor)
            Q_EMIT queryReplaced();
        if (fromEditor && !shown)
            publishAfterPause();
        else
            publish();
        return;
    }
    if (text == m_draft.sql)
        return;
    m_draft.sql = text;
    Q_EMIT queryTextChanged();
    if (!fromEditor)
        Q_EMIT queryReplaced();
    touched(!fromEditor);
}

void MonitorEditorModel::setQueryText(const QString &text)
{
    // An edit of the text itself: readability is judged again.
    m_formHeld = false;
    setQuery(text, true);
}

ChoiceSource *MonitorEditorModel::choiceSource() const
{
    if (!m_provider)
        return nullptr;
    // The source belongs to one provider and connection, so a change of either needs a new one.
    // The old one goes by deleteLater, as a caller up the stack may still be using it.
    if (!m_choiceSource || m_choiceProvider != m_provider.get() || m_choiceConnection != m_draft.connection) {
        if (m_choiceSource)
            m_choiceSource->deleteLater();
        m_choiceSource = new ChoiceSource(m_provider, m_draft.connection, const_cast<MonitorEditorModel *>(this));
        m_choiceProvider = m_provider.get();
        m_choiceConnection = m_draft.connection;
    }
    return m_choiceSource;
}

std::optional<QueryBody> MonitorEditorModel::keyValueBody() const
{
    if (m_raw || !m_provider)
        return std::nullopt;
    const QueryStyle style = QueryStyle::of(m_kind, *m_provider);
    // SQL and validation kinds have editors of their own; for other kinds the lookup may still
    // find no form.
    if (style.isSQL() || style.isValidation())
        return std::nullopt;
    return QueryBodies::find(m_kind.id);
}

QVariantMap MonitorEditorModel::form() const
{
    const auto found = keyValueBody();
    if (!found)
        return {};
    // While the text cannot be read, the last known values are shown, so the fields do not go
    // blank.
    return found->form.read(m_draft.sql).value_or(m_lastForm);
}

bool MonitorEditorModel::formReadable() const
{
    const auto found = keyValueBody();
    return found && found->form.read(m_draft.sql).has_value();
}

void MonitorEditorModel::setFormValues(const QVariantMap &values)
{
    const auto found = keyValueBody();
    if (!found)
        return;
    const std::optional<QVariantMap> read = found->form.read(m_draft.sql);
    // Given values are laid over the present ones: with {a: 1, b: 2} held and {b: 3} given, the
    // form written is {a: 1, b: 3}.
    QVariantMap fields = read.value_or(m_lastForm);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        fields.insert(it.key(), it.value());
    // The text is rewritten only when the form it holds differs.
    const QString written = found->form.write(fields);
    // What was written is read back, because the form may not be able to read its own half-typed
    // value.
    const auto reread = found->form.read(written);
    if (read && reread && *read == *reread)
        return;
    m_lastForm = reread.value_or(fields);
    // A value half typed may not read yet: the fields stay while the user types.
    const bool held = !reread.has_value();
    if (held != m_formHeld) {
        m_formHeld = held;
        // setQuery returns early when the text is the same, so the change of m_formHeld has to be
        // published here.
        if (written == m_draft.sql)
            publish();
    }
    setQuery(written, false);
}

void MonitorEditorModel::setFormValue(const QString &key, const QVariant &value)
{
    setFormValues(QVariantMap{{key, value}});
}

void MonitorEditorModel::writeBackForm()
{
    // Only a new monitor takes the form's wording when shown: a saved one
    // keeps its text until the user changes a field, so opening it never
    // changes what its next check compares.
    if (!m_isNew)
        return;
    const auto found = keyValueBody();
    if (!found)
        return;
    // Text the form cannot read is left alone; rewriting it from m_lastForm would lose what it
    // says.
    const auto read = found->form.read(m_draft.sql);
    if (!read)
        return;
    const QString written = found->form.write(*read);
    if (written == m_draft.sql)
        return;
    setQuery(written, false);
}

// ---- Validation rule -----------------------------------------------------

void MonitorEditorModel::setRule(const ValidationRule &rule)
{
    if (rule == m_rule)
        return;
    m_rule = rule;
    touched();
}

// ---- Test run -------------------------------------------------------------

void MonitorEditorModel::dropTest()
{
    // The token asks running work to stop, and the counter disowns an answer that finished anyway
    // and is already on its way back.
    ++m_generation;
    m_testToken.cancel();
    // A cancelled token stays cancelled, so the next run needs a new one.
    m_testToken = CancellationToken();
    m_testState = TestState::idle;
    // The preview's table is emptied only when a test filled it: a keystroke
    // while no rows show tells its view nothing.
    if (m_testRows)
        m_previewRows->set(ResultSet());
    m_testRows.reset();
    m_testError.clear();
    m_previewItems.clear();
    m_previewItemCount = 0;
}

void MonitorEditorModel::runTest()
{
    if (!m_testRun->canTest())
        return;
    dropTest();
    // Taken after dropTest, which raises it. If it is 5 here and an edit makes it 6, the answer
    // carrying 5 is dropped.
    const int generation = m_generation;
    m_testState = TestState::running;
    publish();
    const MonitorDraft tested = current();
    const ConnectorRegistry registry = m_services.registry();
    const auto test = m_services.test;
    const CancellationToken token = m_testToken;
    editorOffMain<ResultSet>(
        this,
        [tested, registry, test, token]() {
            // Makes the token the current one for this thread while the test runs. The check after
            // it ends a run that was cancelled while still waiting for a free thread, before any
            // query is sent.
            Cancellation::Scope scope(token);
            Cancellation::checkCancelled();
            return test(tested, registry);
        },
        [generation](MonitorEditorModel *model, Result<ResultSet> result) {
            // An answer for an older draft, or after the editor closed, is dropped.
            if (generation != model->m_generation || model->m_testState != TestState::running)
                return;
            if (result) {
                model->m_testRows = result.value();
                model->m_testState = TestState::rows;
                model->m_previewRows->set(result.value(), {}, {}, model->m_services.zone);
                model->showPreviewItems(result.value());
            } else {
                model->m_testError = result.error().message;
                model->m_testState = TestState::failure;
            }
            model->publish();
        });
}

// All or nothing: without item support for the kind, or if a single row cannot be made into an
// item, there is no list and the caller keeps to the table. No rows gives an empty list.
std::optional<QList<ItemDetail>> MonitorEditorModel::itemsOf(const ResultSet &result, const QString &kind,
                                                             const ConnectorProvider *provider, const QTimeZone &zone)
{
    const ItemDetailing *detailing = provider ? itemDetailing(*provider, kind) : nullptr;
    if (!detailing)
        return std::nullopt;
    QList<ItemDetail> items;
    items.reserve(result.rows.size());
    for (const ResultRow &row : result.rows) {
        SavedFieldValues fields;
        for (qsizetype column = 0; column < result.columns.size(); ++column) {
            const ResultColumn &named = result.columns.at(column);
            // When two columns share a name the first one counts; a row shorter than the columns
            // gets empty cells.
            if (fields.contains(named.name))
                continue;
            const ResultCell cell = column < row.size() ? row.at(column) : ResultCell();
            fields.insert(named.name, CellFormatter::display(cell, named.type, zone));
        }
        std::optional<ItemDetail> item = detailing->item(fields, kind);
        if (!item)
            return std::nullopt;
        items.append(std::move(*item));
    }
    return items;
}

void MonitorEditorModel::showPreviewItems(const ResultSet &result)
{
    m_previewItems.clear();
    m_previewItemCount = 0;
    if (result.rows.isEmpty())
        return;
    const auto items = itemsOf(result, m_kind.id, m_provider.get(), m_services.zone);
    if (!items)
        return;
    // The full count is kept beside the shortened list, so the page can tell how many items there
    // are beyond those shown.
    m_previewItemCount = items->size();
    for (qsizetype i = 0; i < std::min<qsizetype>(previewItemLimit, items->size()); ++i) {
        const ItemDetail &item = items->at(i);
        QVariantList labels;
        // At most two labels per item: one with five labels shows its first two.
        for (qsizetype l = 0; l < std::min<qsizetype>(2, item.labels.size()); ++l) {
            const auto colors = ItemAtoms::chipColors(item.labels.at(l));
            labels.append(QVariantMap{{QStringLiteral("name"), item.labels.at(l).name},
                                      {QStringLiteral("fill"), colors.fill},
                                      {QStringLiteral("border"), colors.border},
                                      {QStringLiteral("ink"), colors.ink}});
        }
        m_previewItems.append(QVariantMap{{QStringLiteral("id"), item.reference},
                                          {QStringLiteral("title"), item.title},
                                          {QStringLiteral("byline"), item.byline()},
                                          {QStringLiteral("tone"), ItemAtoms::toneColor(item.tone)},
                                          {QStringLiteral("labels"), labels}});
    }
}

// ---- Alert card -----------------------------------------------------------

// ---- Schedule card --------------------------------------------------------

// ---- Advanced section -----------------------------------------------------

void MonitorEditorModel::updateCost()
{
    const SQLWarehouseProvider *sql = warehouse();
    if (!sql)
        return;
    const CostPlace place = costPlace();
    // Typing in the query leaves the place as it was, so it never asks for another estimate.
    if (m_costPlace && *m_costPlace == place)
        return;
    // A new place: the note returns at once and one estimate is asked once
    // the edits pause.
    m_costPlace = place;
    m_cost.reset();
    // Disowns an estimate already running for the former place; cancelling the timer stops only
    // one that has not started.
    const int generation = ++m_costGeneration;
    if (m_costWork)
        m_services.delays->cancel(*m_costWork);
    QPointer<MonitorEditorModel> guarded(this);
    m_costWork = m_services.delays->schedule(costDelayMs, [guarded, generation, place] {
        if (!guarded || generation != guarded->m_costGeneration)
            return;
        guarded->m_costWork.reset();
        ++guarded->m_costRequests;
        // The copied pointer keeps the provider alive for the pool thread even if the editor opens
        // another monitor meanwhile.
        const std::shared_ptr<const ConnectorProvider> provider = guarded->m_provider;
        editorOffMain<std::optional<SQLCost>>(
            guarded.data(),
            [provider, place]() -> std::optional<SQLCost> {
                const auto *sqlProvider = dynamic_cast<const SQLWarehouseProvider *>(provider.get());
                return sqlProvider ? sqlProvider->cost(place.place, place.interval) : std::nullopt;
            },
            [generation](MonitorEditorModel *model, Result<std::optional<SQLCost>> result) {
                // A failed estimate leaves m_cost empty, as it was cleared when the place changed.
                if (generation != model->m_costGeneration || !result)
                    return;
                model->m_cost = result.value();
                model->publish();
            });
    });
}

// ---- Agents section -------------------------------------------------------

// ---- Footer and save ------------------------------------------------------

void MonitorEditorModel::cancel()
{
    close();
    Q_EMIT cancelled();
}

void MonitorEditorModel::save()
{
    if (!m_footer->canSave())
        return;
    if (!m_isNew && !isEdited()) {
        // Nothing changed: the file stays as it is, byte for byte.
        m_savedID = m_fileID;
        // The editor is closed before the signal, so handlers of `saved` find no test or timer
        // running.
        close();
        Q_EMIT saved(m_path);
        return;
    }
    // A new monitor replaces no file and has no text to expect. A saved one passes the text it was
    // opened with, so that a file changed since can be noticed.
    writeFile(m_isNew ? std::nullopt : std::optional<QString>(m_fileID), m_fileText, false);
}

void MonitorEditorModel::overwrite()
{
    if (!m_conflictDisk || m_isNew)
        return;
    // Over what the disk holds now, which the user has seen beside theirs.
    const QString disk = *m_conflictDisk;
    // Expects the disk text read at the conflict instead of the text as opened. What gets written
    // is still merged from the text as opened, so changes made on disk meanwhile are not carried
    // over.
    writeFile(m_fileID, disk, false);
}

void MonitorEditorModel::saveCopy()
{
    if (!m_conflictOurs)
        return;
    writeFile(std::nullopt, std::nullopt, true);
}

void MonitorEditorModel::writeFile(const std::optional<QString> &replacing, const std::optional<QString> &expecting, bool copy)
{
    // A copy takes the text set aside at the conflict, raw mode the text as typed, and a saved
    // monitor its changes merged into the opened file; only a new monitor is written out whole
    // from the draft.
    QString text;
    if (copy && m_conflictOurs)
        text = *m_conflictOurs;
    else if (m_raw)
        text = m_rawText;
    else if (!m_isNew && m_fileText)
        text = MonitorFileText::merged(*m_fileText, m_startCurrent, current());
    else
        text = current().fileText();
    // Raw text may have no readable name, so the file's name without its last suffix serves:
    // "a.b.md" gives "a.b".
    const QString name = m_raw ? QFileInfo(m_fileID).completeBaseName() : current().name;
    if (!m_services.save) {
        m_saveError = QStringLiteral("Monitors cannot be saved here.");
        publish();
        return;
    }
    // A file name from outside never leaves the watches folder.
    if (replacing && (replacing->contains(QLatin1Char('/')) || *replacing == QLatin1String(".")
                      || *replacing == QLatin1String("..") || replacing->isEmpty())) {
        m_saveError = QStringLiteral("This monitor's file name cannot be written to.");
        publish();
        return;
    }
    try {
        const QString id = m_services.save(text, name, replacing, expecting);
        m_savedID = id;
        m_saveError.reset();
        m_conflictDisk.reset();
        m_conflictOurs.reset();
        // Without a folder configured, the signal carries the bare id instead of a full path.
        const QString path = m_services.watchesFolder.isEmpty() ? id : QDir(m_services.watchesFolder).filePath(id);
        close();
        publish();
        Q_EMIT saved(path);
    } catch (const WatchCenter::SaveConflict &) {
        m_saveError = EditorWords::conflict();
        // If the file cannot be read, say because it was deleted, the disk text stays empty.
        // m_conflictDisk is set all the same, and that is what marks the conflict and lets
        // overwrite() run.
        QString disk;
        try {
            disk = WatchFolder::readFile(m_path);
        } catch (const QuenlarkError &) {
        }
        m_conflictDisk = disk;
        // Keeps the exact text that failed to save, so saveCopy writes that and does not merge
        // again.
        m_conflictOurs = text;
        publish();
    } catch (const QuenlarkError &error) {
        m_saveError = error.message();
        publish();
    } catch (const std::exception &error) {
        m_saveError = errorMessage(error);
        publish();
    }
}

#include "moc_MonitorEditorModel.cpp"
