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

QVariantMap editorOption(const QVariant &value, const QString &label)
{
    return QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
}

// Runs blocking work on the editor's pool and hands the answer to the main
// thread, where `then` runs unless the model is gone.
template <typename T>
void editorOffMain(MonitorEditorModel *model, std::function<T()> work, std::function<void(MonitorEditorModel *, Result<T>)> then)
{
    QPointer<MonitorEditorModel> guarded(model);
    MonitorEditorModel::pool().start([guarded, work = std::move(work), then = std::move(then)]() mutable {
        Result<T> result = Result<T>::capture(work);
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
    : QObject(parent), m_services(std::move(services)), m_previewRows(new RowsTableModel(this))
{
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
        if (m_shownTablesRound != m_tablesRound)
            askTables();
    });
}

MonitorEditorModel::~MonitorEditorModel()
{
    close();
}

QThreadPool &MonitorEditorModel::pool()
{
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

void MonitorEditorModel::reset()
{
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

bool MonitorEditorModel::startFrom(const MonitorKind &kind, std::shared_ptr<const ConnectorProvider> provider,
                                   MonitorDraft draft)
{
    invalidate();
    m_defaultsCache.reset();
    m_kind = kind;
    m_provider = std::move(provider);
    m_connectors = m_provider ? m_provider->connectors() : QList<Connector>();
    m_draft = std::move(draft);
    if (m_draft.alert.kind == AlertRule::Kind::rowCount) {
        m_trigger = Trigger::count;
        m_comparison = m_draft.alert.comparison;
        m_threshold = m_draft.alert.threshold;
    } else {
        m_trigger = Trigger::newRows;
        m_comparison = AlertRule::Comparison::greater;
        m_threshold = 0;
    }
    if (const auto body = keyValueBody()) {
        const auto read = body->form.read(m_draft.sql);
        m_asText = !read;
        m_lastForm = read.value_or(body->form.blank);
    }
    m_startCurrent = current();
    m_lastCurrent = m_startCurrent;
    m_open = true;
    m_summaryAt = now();
    updateCost();
    Q_EMIT changed();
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
    if (!found) {
        m_openProblem = QStringLiteral("No monitor kind named ") + kindId + QStringLiteral(".");
        Q_EMIT changed();
        return false;
    }
    const std::optional<AlertRule> alertRule =
        alert.isEmpty() ? std::nullopt : AlertRule::fromHeaderValue(alert);
    MonitorDraft draft = MonitorDraft::fromKind(*found, title, query, alertRule);
    if (!connector.isEmpty())
        draft.connection = connector;
    if (!rule.isEmpty()) {
        m_rule.table = rule.value(QStringLiteral("table")).toString();
        m_rule.column = rule.value(QStringLiteral("column")).toString();
        m_rule.condition = ValidationRule::conditionFromRawValue(rule.value(QStringLiteral("condition")).toString())
                               .value_or(ValidationRule::Condition::isNull);
        m_rule.value = rule.value(QStringLiteral("value")).toString();
    }
    return startFrom(*found, provider, std::move(draft));
}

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
        Q_EMIT changed();
        return false;
    }
    m_fileText = text;
    const WatchFileResult read = WatchFileParser::parse(m_fileID, text, m_services.zone);
    if (const auto *error = std::get_if<WatchFileError>(&read)) {
        // Shown as its whole text with the reason; written only as typed.
        m_raw = true;
        m_rawText = text;
        m_openProblem = EditorWords::unreadable(error->message());
        m_kind = MonitorKind();
        m_kind.noun = MonitorKind::Noun::row();
        m_open = true;
        Q_EMIT changed();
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

void MonitorEditorModel::close()
{
    dropTest();
    m_closeToken.cancel();
    m_closeToken = CancellationToken();
    if (m_costWork) {
        m_services.delays->cancel(*m_costWork);
        m_costWork.reset();
    }
    ++m_costGeneration;
    if (m_publishWork) {
        m_services.delays->cancel(*m_publishWork);
        m_publishWork.reset();
    }
}

// ---- Derived values ----------------------------------------------------

const SQLWarehouseProvider *MonitorEditorModel::warehouse() const
{
    if (!m_provider || m_raw)
        return nullptr;
    const QueryStyle style = QueryStyle::of(m_kind, *m_provider);
    if (!style.isSQL() && !style.isValidation())
        return nullptr;
    return dynamic_cast<const SQLWarehouseProvider *>(m_provider.get());
}

MonitorDraft MonitorEditorModel::current() const
{
    MonitorDraft made = m_draft;
    const SQLWarehouseProvider *sql = warehouse();
    made.kind = sql ? sql->customSQL().id : m_kind.id;
    if (m_provider && QueryStyle::of(m_kind, *m_provider).isValidation())
        made.sql = m_rule.isComplete() ? m_rule.sql(made.kind) : QString();
    made.alert = m_trigger == Trigger::count ? AlertRule::rowCount(m_comparison, m_threshold) : AlertRule::newRows();
    return made;
}

void MonitorEditorModel::invalidate()
{
    m_problemCache.reset();
    m_tablesCache.reset();
    ++m_tablesRound;
}

QStringList MonitorEditorModel::shownTables() const
{
    if (m_shownTablesRound != m_tablesRound)
        askTables();
    return m_shownTables;
}

void MonitorEditorModel::askTables() const
{
    if (m_tablesAsked == m_tablesRound)
        return;
    m_tablesAsked = m_tablesRound;
    const int round = m_tablesRound;
    auto *self = const_cast<MonitorEditorModel *>(this);
    const SQLWarehouseProvider *sql = warehouse();
    if (!sql || m_tablesCache) {
        // Nothing to work out, or already known.
        const QStringList known = m_tablesCache.value_or(QStringList());
        m_shownTablesRound = round;
        if (known != m_shownTables) {
            m_shownTables = known;
            QMetaObject::invokeMethod(self, &MonitorEditorModel::tablesChanged, Qt::QueuedConnection);
        }
        return;
    }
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
            const bool differs = model->m_shownTables != result.value();
            model->m_shownTables = result.value();
            model->m_shownTablesRound = round;
            if (differs)
                Q_EMIT model->tablesChanged();
        });
}

std::optional<QString> MonitorEditorModel::problemText() const
{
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
    if (validation && !m_rule.isComplete())
        return QStringLiteral("Name the table, the column and what to check.");
    const MonitorDraft made = current();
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
    if (m_draft.connection) {
        for (const Connector &connector : m_connectors)
            if (connector.name == *m_draft.connection)
                return connector.problem;
        return QStringLiteral("No connector named ") + *m_draft.connection + QStringLiteral(".");
    }
    for (const Connector &connector : m_connectors)
        if (connector.isDefault)
            return connector.problem;
    return QStringLiteral("Add a ") + providerName() + QStringLiteral(" connector in Connectors first.");
}

QString MonitorEditorModel::providerName() const
{
    if (m_provider)
        return m_provider->name();
    return m_kind.provider;
}

QVariantList MonitorEditorModel::connectionOptions() const
{
    QVariantList options;
    QString label = QStringLiteral("Default");
    for (const Connector &connector : m_connectors)
        if (connector.isDefault) {
            label = QStringLiteral("Default (") + connector.name + QStringLiteral(")");
            break;
        }
    options.append(editorOption(QString(), label));
    for (const Connector &connector : m_connectors)
        options.append(editorOption(connector.name, connector.name));
    return options;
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

MonitorEditorModel::CostPlace MonitorEditorModel::costPlace() const
{
    const SQLPlace place = defaults();
    CostPlace made;
    made.place.connector = m_draft.connection ? m_draft.connection : place.connector;
    made.place.warehouse = !m_draft.warehouse.isEmpty() ? std::optional<QString>(m_draft.warehouse) : place.warehouse;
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
        if (a && b && *a == *b) {
            left.sql = right.sql;
            left.originalBody = right.originalBody;
        }
    }
    return left != right;
}

// ---- Edits ---------------------------------------------------------------

void MonitorEditorModel::touched(bool publish)
{
    invalidate();
    const MonitorDraft made = current();
    if (!(made == m_lastCurrent)) {
        m_lastCurrent = made;
        // A shown test result, save error or conflict goes at once.
        publish = publish || m_testState != TestState::idle || m_saveError || m_conflictDisk;
        dropTest();
        m_saveError.reset();
        m_conflictDisk.reset();
        m_conflictOurs.reset();
    }
    updateCost();
    if (publish) {
        if (m_publishWork) {
            m_services.delays->cancel(*m_publishWork);
            m_publishWork.reset();
        }
        Q_EMIT changed();
    } else {
        publishAfterPause();
    }
}

void MonitorEditorModel::publishAfterPause()
{
    if (m_publishWork)
        m_services.delays->cancel(*m_publishWork);
    QPointer<MonitorEditorModel> guarded(this);
    m_publishWork = m_services.delays->schedule(typingPauseMs, [guarded] {
        if (!guarded)
            return;
        guarded->m_publishWork.reset();
        Q_EMIT guarded->changed();
    });
}

void MonitorEditorModel::editDraft(const std::function<void(MonitorDraft &)> &edit)
{
    const MonitorDraft before = m_draft;
    edit(m_draft);
    if (before.sql != m_draft.sql) {
        Q_EMIT queryTextChanged();
        Q_EMIT queryReplaced();
    }
    if (!(before == m_draft))
        touched();
}

void MonitorEditorModel::setTitle(const QString &title)
{
    if (title == m_draft.name)
        return;
    editDraft([&](MonitorDraft &d) { d.name = title; });
}

QString MonitorEditorModel::titlePlaceholder() const
{
    const QList<MonitorExample> examples = MonitorExample::of(m_kind.id);
    return examples.isEmpty() ? QStringLiteral("Big orders") : examples.first().title;
}

QVariantList MonitorEditorModel::examples() const
{
    QVariantList made;
    for (const MonitorExample &example : MonitorExample::of(m_kind.id))
        if (!example.rule)
            made.append(QVariantMap{{QStringLiteral("id"), example.id()},
                                    {QStringLiteral("title"), example.title},
                                    {QStringLiteral("query"), example.query}});
    return made;
}

void MonitorEditorModel::chooseExample(const QString &query)
{
    m_formHeld = false;
    setQuery(query, false);
}

void MonitorEditorModel::setConnection(const QString &name)
{
    const std::optional<QString> value = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    if (value == m_draft.connection)
        return;
    editDraft([&](MonitorDraft &d) { d.connection = value; });
}

void MonitorEditorModel::setQuery(const QString &text, bool fromEditor)
{
    if (m_raw) {
        if (text == m_rawText)
            return;
        m_rawText = text;
        invalidate();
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
            Q_EMIT changed();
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
    if (!m_choiceSource || m_choiceProvider != m_provider.get() || m_choiceConnection != m_draft.connection) {
        if (m_choiceSource)
            m_choiceSource->deleteLater();
        m_choiceSource = new ChoiceSource(m_provider, m_draft.connection, const_cast<MonitorEditorModel *>(this));
        m_choiceProvider = m_provider.get();
        m_choiceConnection = m_draft.connection;
    }
    return m_choiceSource;
}

QString MonitorEditorModel::queryTitle() const
{
    if (m_raw)
        return QStringLiteral("Monitor file");
    return m_provider ? QueryStyle::of(m_kind, *m_provider).title(m_provider->queryLanguage()) : QString();
}

QString MonitorEditorModel::querySubtitle() const
{
    if (m_raw || !m_provider)
        return QString();
    return QueryStyle::of(m_kind, *m_provider).subtitle().value_or(QString());
}

QString MonitorEditorModel::styleName() const
{
    return m_provider && !m_raw ? QueryStyle::of(m_kind, *m_provider).name() : QStringLiteral("freeText");
}

QString MonitorEditorModel::body() const
{
    if (m_raw)
        return QStringLiteral("file");
    if (!m_provider)
        return QStringLiteral("text");
    const QueryStyle style = QueryStyle::of(m_kind, *m_provider);
    if (style.isSQL())
        return QStringLiteral("sql");
    if (style.isValidation())
        return QStringLiteral("validation");
    if (keyValueBody())
        return QStringLiteral("form");
    return QStringLiteral("text");
}

QString MonitorEditorModel::queryPlaceholder() const
{
    if (body() == QLatin1String("sql"))
        return QStringLiteral("SELECT *\nFROM orders\nWHERE amount > 10000");
    return m_kind.queryPlaceholder;
}

std::optional<QueryBody> MonitorEditorModel::keyValueBody() const
{
    if (m_raw || !m_provider)
        return std::nullopt;
    const QueryStyle style = QueryStyle::of(m_kind, *m_provider);
    if (style.isSQL() || style.isValidation())
        return std::nullopt;
    return QueryBodies::find(m_kind.id);
}

QString MonitorEditorModel::fieldsSource() const
{
    const auto found = keyValueBody();
    return found ? QStringLiteral("qrc:/qt/qml/Quenlark/Settings/") + found->fields : QString();
}

QVariantMap MonitorEditorModel::form() const
{
    const auto found = keyValueBody();
    if (!found)
        return {};
    return found->form.read(m_draft.sql).value_or(m_lastForm);
}

bool MonitorEditorModel::formReadable() const
{
    const auto found = keyValueBody();
    return found && found->form.read(m_draft.sql).has_value();
}

QString MonitorEditorModel::formNote() const
{
    if (!formReadable())
        return QStringLiteral("The form cannot show this query: it uses a filter or value the fields do not have.");
    return queryHint();
}

void MonitorEditorModel::setFormValues(const QVariantMap &values)
{
    const auto found = keyValueBody();
    if (!found)
        return;
    const std::optional<QVariantMap> read = found->form.read(m_draft.sql);
    QVariantMap fields = read.value_or(m_lastForm);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        fields.insert(it.key(), it.value());
    // The text is rewritten only when the form it holds differs.
    const QString written = found->form.write(fields);
    const auto reread = found->form.read(written);
    if (read && reread && *read == *reread)
        return;
    m_lastForm = reread.value_or(fields);
    // A value half typed may not read yet: the fields stay while the user types.
    const bool held = !reread.has_value();
    if (held != m_formHeld) {
        m_formHeld = held;
        if (written == m_draft.sql)
            Q_EMIT changed();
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
    const auto read = found->form.read(m_draft.sql);
    if (!read)
        return;
    const QString written = found->form.write(*read);
    if (written == m_draft.sql)
        return;
    setQuery(written, false);
}

void MonitorEditorModel::editAsText()
{
    if (m_asText)
        return;
    m_asText = true;
    Q_EMIT changed();
}

void MonitorEditorModel::editAsForm()
{
    if (!formReadable() || !m_asText)
        return;
    m_asText = false;
    m_lastForm = form();
    Q_EMIT changed();
}

// ---- Validation rule -----------------------------------------------------

void MonitorEditorModel::setRule(const ValidationRule &rule)
{
    if (rule == m_rule)
        return;
    m_rule = rule;
    touched();
}

void MonitorEditorModel::setRuleTable(const QString &text)
{
    ValidationRule rule = m_rule;
    rule.table = text;
    setRule(rule);
}

void MonitorEditorModel::setRuleColumn(const QString &text)
{
    ValidationRule rule = m_rule;
    rule.column = text;
    setRule(rule);
}

void MonitorEditorModel::setRuleCondition(const QString &raw)
{
    const auto condition = ValidationRule::conditionFromRawValue(raw);
    if (!condition)
        return;
    ValidationRule rule = m_rule;
    rule.condition = *condition;
    setRule(rule);
}

void MonitorEditorModel::setRuleValue(const QString &text)
{
    ValidationRule rule = m_rule;
    rule.value = text;
    setRule(rule);
}

QVariantList MonitorEditorModel::ruleConditionOptions() const
{
    QVariantList options;
    for (ValidationRule::Condition condition : ValidationRule::allConditions())
        options.append(editorOption(ValidationRule::rawValue(condition), ValidationRule::label(condition)));
    return options;
}

QString MonitorEditorModel::ruleSQL() const
{
    return m_rule.isComplete() ? current().sql : QString();
}

// ---- Test run -------------------------------------------------------------

void MonitorEditorModel::dropTest()
{
    ++m_generation;
    m_testToken.cancel();
    m_testToken = CancellationToken();
    m_testState = TestState::idle;
    m_testRows.reset();
    m_testError.clear();
    m_previewRows->set(ResultSet());
    m_previewItems.clear();
    m_previewItemCount = 0;
}

bool MonitorEditorModel::canTest() const
{
    if (!m_open || m_raw || m_testState == TestState::running)
        return false;
    return !Text::trimmedWhitespaceAndNewlines(current().sql).isEmpty();
}

void MonitorEditorModel::runTest()
{
    if (!canTest())
        return;
    dropTest();
    const int generation = m_generation;
    m_testState = TestState::running;
    Q_EMIT changed();
    const MonitorDraft tested = current();
    const ConnectorRegistry registry = m_services.registry();
    const auto test = m_services.test;
    const CancellationToken token = m_testToken;
    editorOffMain<ResultSet>(
        this,
        [tested, registry, test, token]() {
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
            Q_EMIT model->changed();
        });
}

QString MonitorEditorModel::testState() const
{
    switch (m_testState) {
    case TestState::idle:
        return QStringLiteral("idle");
    case TestState::running:
        return QStringLiteral("running");
    case TestState::rows:
        return QStringLiteral("rows");
    case TestState::failure:
        return QStringLiteral("failure");
    }
    return QStringLiteral("idle");
}

QString MonitorEditorModel::testStatus() const
{
    switch (m_testState) {
    case TestState::rows:
        return EditorWords::rowCount(m_testRows->rows.size(), m_testRows->isTruncated, m_kind.noun);
    case TestState::failure:
        return QStringLiteral("Failed");
    default:
        return EditorWords::testIdle();
    }
}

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
    m_previewItemCount = items->size();
    for (qsizetype i = 0; i < std::min<qsizetype>(previewItemLimit, items->size()); ++i) {
        const ItemDetail &item = items->at(i);
        QVariantList labels;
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

QString MonitorEditorModel::previewMoreText() const
{
    if (m_previewItemCount <= previewItemLimit)
        return QString();
    return EditorWords::andMore(m_kind.noun, m_previewItemCount - previewItemLimit);
}

QString MonitorEditorModel::noMatchesText() const
{
    return EditorWords::noMatches(m_kind.noun);
}

// ---- Alert card -----------------------------------------------------------

void MonitorEditorModel::setTrigger(const QString &trigger)
{
    const Trigger value = trigger == QLatin1String("count") ? Trigger::count : Trigger::newRows;
    if (value == m_trigger || triggerLocked())
        return;
    m_trigger = value;
    touched();
}

QVariantList MonitorEditorModel::triggerOptions() const
{
    return {editorOption(QStringLiteral("newRows"), EditorWords::newRowsLabel(m_kind)),
            editorOption(QStringLiteral("count"), EditorWords::countLabel(m_kind))};
}

void MonitorEditorModel::setComparison(const QString &symbol)
{
    const auto value = AlertRule::comparisonFromSymbol(symbol);
    if (!value || *value == m_comparison)
        return;
    m_comparison = *value;
    touched();
}

QVariantList MonitorEditorModel::comparisonOptions() const
{
    QVariantList options;
    for (AlertRule::Comparison comparison : AlertRule::allComparisons())
        options.append(editorOption(AlertRule::symbol(comparison), AlertRule::label(comparison)));
    return options;
}

QString MonitorEditorModel::comparisonLabel() const
{
    return EditorWords::comparisonFieldLabel(m_kind);
}

void MonitorEditorModel::setThreshold(qint64 threshold)
{
    if (threshold == m_threshold)
        return;
    m_threshold = threshold;
    touched();
}

void MonitorEditorModel::setSound(const QString &sound)
{
    const std::optional<QString> value = sound.isEmpty() ? std::nullopt : std::optional<QString>(sound);
    if (value == m_draft.sound)
        return;
    editDraft([&](MonitorDraft &d) { d.sound = value; });
}

QVariantList MonitorEditorModel::soundOptions() const
{
    QVariantList options{editorOption(QString(), QStringLiteral("None"))};
    QStringList names = m_services.sounds ? m_services.sounds() : QStringList();
    // A sound the file names that this computer lacks is still shown.
    if (m_draft.sound && !names.contains(*m_draft.sound))
        names.append(*m_draft.sound);
    for (const QString &name : names)
        options.append(editorOption(name, name));
    return options;
}

void MonitorEditorModel::playSound()
{
    if (m_draft.sound && m_services.play)
        m_services.play(*m_draft.sound);
}

// ---- Schedule card --------------------------------------------------------

void MonitorEditorModel::setActive(bool active)
{
    if (active == !m_draft.paused)
        return;
    editDraft([&](MonitorDraft &d) { d.paused = !active; });
}

QString MonitorEditorModel::activeDetail() const
{
    return ScheduleEditing::activeDetail(m_draft.paused);
}

void MonitorEditorModel::setScheduleMode(const QString &mode)
{
    const auto value = ScheduleDraft::modeFromRawValue(mode);
    if (!value || *value == m_draft.schedule.mode)
        return;
    editDraft([&](MonitorDraft &d) { ScheduleEditing::setMode(d, *value, now(), m_services.zone); });
}

QVariantList MonitorEditorModel::modeOptions() const
{
    QVariantList options;
    for (ScheduleDraft::Mode mode : ScheduleDraft::allModes())
        options.append(QVariantMap{{QStringLiteral("id"), ScheduleDraft::rawValue(mode)},
                                   {QStringLiteral("title"), ScheduleDraft::title(mode)}});
    return options;
}

void MonitorEditorModel::setEvery(qint64 every)
{
    if (every == m_draft.every)
        return;
    editDraft([&](MonitorDraft &d) { d.every = every; });
}

void MonitorEditorModel::setUnit(const QString &unit)
{
    const auto value = MonitorDraft::unitFromRawValue(unit);
    if (!value || *value == m_draft.unit)
        return;
    editDraft([&](MonitorDraft &d) { d.unit = *value; });
}

QVariantList MonitorEditorModel::unitOptions() const
{
    QVariantList options;
    for (MonitorDraft::IntervalUnit unit : ScheduleEditing::unitOptions(m_draft))
        options.append(editorOption(MonitorDraft::rawValue(unit), MonitorDraft::rawValue(unit)));
    return options;
}

void MonitorEditorModel::setLimited(bool limited)
{
    if (limited == m_draft.schedule.limited)
        return;
    editDraft([&](MonitorDraft &d) { d.schedule.limited = limited; });
}

QVariantList MonitorEditorModel::days() const
{
    QVariantList list;
    for (int day : ScheduleEditing::dayOrder())
        if (m_draft.schedule.days.contains(day))
            list.append(day);
    return list;
}

QVariantList MonitorEditorModel::dayButtons() const
{
    QVariantList buttons;
    for (int day : ScheduleEditing::dayOrder())
        buttons.append(QVariantMap{{QStringLiteral("day"), day},
                                   {QStringLiteral("letter"), ScheduleEditing::dayLetter(day)},
                                   {QStringLiteral("name"), ScheduleEditing::dayName(day)},
                                   {QStringLiteral("selected"), m_draft.schedule.days.contains(day)}});
    return buttons;
}

void MonitorEditorModel::toggleDay(int day)
{
    if (day < 0 || day > 6)
        return;
    editDraft([&](MonitorDraft &d) {
        if (d.schedule.days.contains(day))
            d.schedule.days.remove(day);
        else
            d.schedule.days.insert(day);
    });
}

QString MonitorEditorModel::windowStart() const
{
    return ScheduleEditing::timeText(m_draft.schedule.start);
}

QString MonitorEditorModel::windowEnd() const
{
    return ScheduleEditing::timeText(m_draft.schedule.end);
}

void MonitorEditorModel::setWindowStart(const QString &text)
{
    if (const auto minutes = ScheduleEditing::minutesFromText(text, false))
        editDraft([&](MonitorDraft &d) { d.schedule.start = *minutes; });
    else
        Q_EMIT changed();
}

void MonitorEditorModel::setWindowEnd(const QString &text)
{
    if (const auto minutes = ScheduleEditing::minutesFromText(text, true))
        editDraft([&](MonitorDraft &d) { d.schedule.end = *minutes; });
    else
        Q_EMIT changed();
}

QStringList MonitorEditorModel::times() const
{
    QStringList texts;
    for (int minutes : m_draft.schedule.times)
        texts.append(ScheduleEditing::timeText(minutes));
    return texts;
}

void MonitorEditorModel::addTime()
{
    editDraft([](MonitorDraft &d) { ScheduleEditing::addTime(d); });
}

void MonitorEditorModel::removeTime(int index)
{
    editDraft([&](MonitorDraft &d) { ScheduleEditing::removeTime(d, index); });
}

void MonitorEditorModel::setTime(int index, const QString &text)
{
    const auto minutes = ScheduleEditing::minutesFromText(text, false);
    if (!minutes || index < 0 || index >= m_draft.schedule.times.size()) {
        Q_EMIT changed();
        return;
    }
    editDraft([&](MonitorDraft &d) { d.schedule.times[index] = *minutes; });
}

void MonitorEditorModel::toggleCron()
{
    editDraft([](MonitorDraft &d) { ScheduleEditing::toggleCron(d); });
}

void MonitorEditorModel::setCron(const QString &cron)
{
    if (cron == m_draft.schedule.cron)
        return;
    editDraft([&](MonitorDraft &d) { d.schedule.cron = cron; });
}

QString MonitorEditorModel::cronToggleText() const
{
    return m_draft.schedule.usesCron ? QStringLiteral("Advanced: cron. Click to pick days and times instead.")
                                     : QStringLiteral("Advanced: write it as cron");
}

QString MonitorEditorModel::onceDate() const
{
    const LocalDateTime value = ScheduleEditing::onceOrNow(m_draft, now(), m_services.zone);
    return QDate(value.year, value.month, value.day).toString(Qt::ISODate);
}

QString MonitorEditorModel::onceTime() const
{
    const LocalDateTime value = ScheduleEditing::onceOrNow(m_draft, now(), m_services.zone);
    return ScheduleEditing::timeText(value.hour * 60 + value.minute);
}

void MonitorEditorModel::setOnceDate(const QString &isoDate)
{
    const QDate date = QDate::fromString(isoDate.trimmed(), Qt::ISODate);
    if (!date.isValid()) {
        Q_EMIT changed();
        return;
    }
    editDraft([&](MonitorDraft &d) {
        ScheduleEditing::setOnceDay(d, date.year(), date.month(), date.day(), now(), m_services.zone);
    });
}

void MonitorEditorModel::setOnceTime(const QString &text)
{
    const auto minutes = ScheduleEditing::minutesFromText(text, false);
    if (!minutes) {
        Q_EMIT changed();
        return;
    }
    editDraft([&](MonitorDraft &d) { ScheduleEditing::setOnceMinutes(d, *minutes, now(), m_services.zone); });
}

QString MonitorEditorModel::summaryProblem() const
{
    return ScheduleEditing::summary(m_draft, m_summaryAt.isValid() ? m_summaryAt : now(), m_services.zone).problem.value_or(QString());
}

QString MonitorEditorModel::summaryDescription() const
{
    return ScheduleEditing::summary(m_draft, m_summaryAt.isValid() ? m_summaryAt : now(), m_services.zone).description;
}

QString MonitorEditorModel::summaryNext() const
{
    return ScheduleEditing::summary(m_draft, m_summaryAt.isValid() ? m_summaryAt : now(), m_services.zone).next;
}

void MonitorEditorModel::refreshSummary()
{
    m_summaryAt = now();
    Q_EMIT changed();
}

// ---- Advanced section -----------------------------------------------------

void MonitorEditorModel::setShowsAdvanced(bool shows)
{
    if (shows == m_showsAdvanced)
        return;
    m_showsAdvanced = shows;
    Q_EMIT changed();
}

QStringList MonitorEditorModel::customised() const
{
    EditorWords::Customised values;
    values.countsIdentity = m_trigger == Trigger::newRows;
    values.keyColumns = m_draft.keyColumns;
    values.title = m_draft.title;
    if (const SQLWarehouseProvider *sql = warehouse())
        values.dialect = sql->dialect();
    values.warehouse = m_draft.warehouse;
    values.database = m_draft.database;
    values.schema = m_draft.schema;
    return EditorWords::customised(m_kind, values);
}

QString MonitorEditorModel::advancedSummary() const
{
    return customised().join(QStringLiteral(", "));
}

QString MonitorEditorModel::identityLabel() const
{
    return EditorWords::identityLabel(m_kind);
}

QString MonitorEditorModel::identityPlaceholder() const
{
    return EditorWords::identityPlaceholder(m_kind);
}

QString MonitorEditorModel::identityHint() const
{
    return EditorWords::identityHint(m_kind);
}

void MonitorEditorModel::setKeyColumns(const QString &text)
{
    if (text == m_draft.keyColumns)
        return;
    editDraft([&](MonitorDraft &d) { d.keyColumns = text; });
}

QString MonitorEditorModel::lineLabel() const
{
    return EditorWords::lineLabel(m_kind);
}

QString MonitorEditorModel::lineHint() const
{
    return EditorWords::lineHint(m_kind);
}

void MonitorEditorModel::setLineTemplate(const QString &text)
{
    if (text == m_draft.title)
        return;
    editDraft([&](MonitorDraft &d) { d.title = text; });
}

QVariantList MonitorEditorModel::placeFields() const
{
    const SQLWarehouseProvider *sql = warehouse();
    if (!sql)
        return {};
    const SQLDialect dialect = sql->dialect();
    const SQLPlace place = defaults();
    const QString fallback = QStringLiteral("Connector's default");
    QVariantList fields;
    auto field = [&](const QString &id, const QString &label, const QString &value, const std::optional<QString> &placeholder) {
        fields.append(QVariantMap{{QStringLiteral("id"), id},
                                  {QStringLiteral("label"), label},
                                  {QStringLiteral("value"), value},
                                  {QStringLiteral("placeholder"), placeholder.value_or(fallback)}});
    };
    if (dialect.warehouse)
        field(QStringLiteral("warehouse"), *dialect.warehouse, m_draft.warehouse, place.warehouse);
    field(QStringLiteral("database"), dialect.database, m_draft.database, place.database);
    if (dialect.schema)
        field(QStringLiteral("schema"), *dialect.schema, m_draft.schema, place.schema);
    return fields;
}

void MonitorEditorModel::setPlace(const QString &field, const QString &value)
{
    editDraft([&](MonitorDraft &d) {
        if (field == QLatin1String("warehouse"))
            d.warehouse = value;
        else if (field == QLatin1String("database"))
            d.database = value;
        else if (field == QLatin1String("schema"))
            d.schema = value;
    });
}

QString MonitorEditorModel::costText() const
{
    if (m_cost)
        return m_cost->text;
    if (const SQLWarehouseProvider *sql = warehouse())
        return sql->dialect().costNote;
    return QString();
}

void MonitorEditorModel::updateCost()
{
    const SQLWarehouseProvider *sql = warehouse();
    if (!sql)
        return;
    const CostPlace place = costPlace();
    if (m_costPlace && *m_costPlace == place)
        return;
    // A new place: the note returns at once and one estimate is asked once
    // the edits pause.
    m_costPlace = place;
    m_cost.reset();
    const int generation = ++m_costGeneration;
    if (m_costWork)
        m_services.delays->cancel(*m_costWork);
    QPointer<MonitorEditorModel> guarded(this);
    m_costWork = m_services.delays->schedule(costDelayMs, [guarded, generation, place] {
        if (!guarded || generation != guarded->m_costGeneration)
            return;
        guarded->m_costWork.reset();
        ++guarded->m_costRequests;
        const std::shared_ptr<const ConnectorProvider> provider = guarded->m_provider;
        editorOffMain<std::optional<SQLCost>>(
            guarded.data(),
            [provider, place]() -> std::optional<SQLCost> {
                const auto *sqlProvider = dynamic_cast<const SQLWarehouseProvider *>(provider.get());
                return sqlProvider ? sqlProvider->cost(place.place, place.interval) : std::nullopt;
            },
            [generation](MonitorEditorModel *model, Result<std::optional<SQLCost>> result) {
                if (generation != model->m_costGeneration || !result)
                    return;
                model->m_cost = result.value();
                Q_EMIT model->changed();
            });
    });
}

// ---- Agents section -------------------------------------------------------

QVariantList MonitorEditorModel::agentOptions() const
{
    const QList<AgentKind> enabled = m_services.enabledAgents ? m_services.enabledAgents() : AgentKinds::allCases();
    QList<AgentKind> order = m_draft.agents;
    for (AgentKind kind : AgentKinds::allCases())
        if (!order.contains(kind))
            order.append(kind);
    QVariantList chips;
    for (AgentKind kind : order) {
        const AgentAdapter &adapter = AgentAdapters::adapter(kind);
        const bool chosen = m_draft.agents.contains(kind);
        const bool missing = m_services.agentMissing && m_services.agentMissing(kind);
        const bool on = enabled.contains(kind);
        const bool full = m_draft.agents.size() >= 3;
        QString title = adapter.shortName();
        if (missing)
            title += QStringLiteral(" \u00B7 not installed");
        else if (!on)
            title += QStringLiteral(" \u00B7 turned off");
        QString help;
        if (missing)
            help = adapter.name() + QStringLiteral(" is not installed: set it up in General \u203A AI Agents.");
        else if (on)
            help = !chosen && full ? QStringLiteral("Three at most: take one off first.")
                                   : QStringLiteral("Offer ") + adapter.name() + QStringLiteral(" on its alerts");
        else
            help = adapter.name() + QStringLiteral(" is turned off in General \u203A AI Agents.");
        chips.append(QVariantMap{{QStringLiteral("id"), AgentKinds::rawValue(kind)},
                                 {QStringLiteral("title"), title},
                                 {QStringLiteral("chosen"), chosen},
                                 {QStringLiteral("enabled"), chosen || (on && !missing && !full)},
                                 {QStringLiteral("help"), help}});
    }
    return chips;
}

void MonitorEditorModel::toggleAgent(const QString &agent)
{
    const auto kind = AgentKinds::fromRawValue(agent);
    if (!kind)
        return;
    editDraft([&](MonitorDraft &d) {
        if (d.agents.contains(*kind))
            d.agents.removeAll(*kind);
        else if (d.agents.size() < 3)
            d.agents.append(*kind);
    });
}

void MonitorEditorModel::setAgentFolder(const QString &folder)
{
    if (folder == m_draft.agentFolder)
        return;
    editDraft([&](MonitorDraft &d) { d.agentFolder = folder; });
}

QString MonitorEditorModel::agentsHint() const
{
    if (m_draft.agents.isEmpty())
        return QStringLiteral("None chosen: its alerts offer every agent turned on and installed.");
    return QString::number(m_draft.agents.size()) + QStringLiteral(" of 3, offered in this order on its alerts.");
}

QString MonitorEditorModel::agentFolderHint() const
{
    const QString &folder = m_draft.agentFolder;
    if (folder.isEmpty())
        return QStringLiteral("Its agents work in Quenlark's own folder. Choose the repo they should work in.");
    if (!WatchFileParser::isProjectFolder(folder))
        return QStringLiteral("Choose a project's folder, not the whole disk or your home folder.");
    QString expanded = folder;
    if (expanded.startsWith(QLatin1Char('~')))
        expanded = QDir::homePath() + expanded.mid(1);
    if (QFileInfo(expanded).isDir())
        return QStringLiteral("Its agents start here, and ask once to trust it.");
    return QStringLiteral("No such folder on this computer: choose it again.");
}

bool MonitorEditorModel::agentFolderHintIsProblem() const
{
    const QString &folder = m_draft.agentFolder;
    if (folder.isEmpty())
        return false;
    return agentFolderHint() != QLatin1String("Its agents start here, and ask once to trust it.");
}

// ---- Footer and save ------------------------------------------------------

QString MonitorEditorModel::footerMessage() const
{
    if (m_saveError)
        return *m_saveError;
    if (m_raw && m_openProblem.size() && problemText())
        return m_openProblem;
    return problem();
}

bool MonitorEditorModel::canSave() const
{
    if (!m_open)
        return false;
    if (m_raw)
        return isEdited() && !problemText();
    return !problemText();
}

void MonitorEditorModel::cancel()
{
    close();
    Q_EMIT cancelled();
}

void MonitorEditorModel::save()
{
    if (!canSave())
        return;
    if (!m_isNew && !isEdited()) {
        // Nothing changed: the file stays as it is, byte for byte.
        m_savedID = m_fileID;
        close();
        Q_EMIT saved(m_path);
        return;
    }
    writeFile(m_isNew ? std::nullopt : std::optional<QString>(m_fileID), m_fileText, false);
}

void MonitorEditorModel::overwrite()
{
    if (!m_conflictDisk || m_isNew)
        return;
    // Over what the disk holds now, which the user has seen beside theirs.
    const QString disk = *m_conflictDisk;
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
    QString text;
    if (copy && m_conflictOurs)
        text = *m_conflictOurs;
    else if (m_raw)
        text = m_rawText;
    else if (!m_isNew && m_fileText)
        text = MonitorFileText::merged(*m_fileText, m_startCurrent, current());
    else
        text = current().fileText();
    const QString name = m_raw ? QFileInfo(m_fileID).completeBaseName() : current().name;
    if (!m_services.save) {
        m_saveError = QStringLiteral("Monitors cannot be saved here.");
        Q_EMIT changed();
        return;
    }
    // A file name from outside never leaves the watches folder.
    if (replacing && (replacing->contains(QLatin1Char('/')) || *replacing == QLatin1String(".")
                      || *replacing == QLatin1String("..") || replacing->isEmpty())) {
        m_saveError = QStringLiteral("This monitor's file name cannot be written to.");
        Q_EMIT changed();
        return;
    }
    try {
        const QString id = m_services.save(text, name, replacing, expecting);
        m_savedID = id;
        m_saveError.reset();
        m_conflictDisk.reset();
        m_conflictOurs.reset();
        const QString path = m_services.watchesFolder.isEmpty() ? id : QDir(m_services.watchesFolder).filePath(id);
        close();
        Q_EMIT changed();
        Q_EMIT saved(path);
    } catch (const WatchCenter::SaveConflict &) {
        m_saveError = EditorWords::conflict();
        QString disk;
        try {
            disk = WatchFolder::readFile(m_path);
        } catch (const QuenlarkError &) {
        }
        m_conflictDisk = disk;
        m_conflictOurs = text;
        Q_EMIT changed();
    } catch (const QuenlarkError &error) {
        m_saveError = error.message();
        Q_EMIT changed();
    } catch (const std::exception &error) {
        m_saveError = errorMessage(error);
        Q_EMIT changed();
    }
}

bool MonitorEditorModel::canChooseFolder() const
{
    return bool(FileChooser::folder());
}

bool MonitorEditorModel::chooseAgentFolder()
{
    const FileChooser::Folder &choose = FileChooser::folder();
    if (!choose)
        return false;
    QString start = m_draft.agentFolder;
    if (start.startsWith(QLatin1Char('~')))
        start = QDir::homePath() + start.mid(1);
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = QDir::homePath();
    if (const auto folder = choose(QStringLiteral("Choose the agents' folder"), start))
        setAgentFolder(*folder);
    return true;
}

