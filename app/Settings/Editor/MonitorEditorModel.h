#pragma once
// The monitor editor's state, for MonitorEditorPage.qml: the draft being
// edited and what follows from it (the draft as it would be saved, the one
// problem that blocks saving), the query body of the kind, the test run with
// its preview, the alert card, the schedule card, the advanced section with
// its cost line, and the save. QML only draws it and calls the operations.
//
// Opened for a monitor file (openFile) or for a new draft (openNew). Tests,
// cost estimates and the like run on the editor's own pool, never on the
// watch center's check slots; an answer that arrives after the draft changed
// or the editor closed is dropped (each carries a generation number).

#include "Connectors/Connectors.h"
#include "Connectors/Rows.h"
#include "Connectors/SQLWarehouses.h"
#include "Settings/Connectors/ChoicePickerModel.h"
#include "Settings/Editor/EditorDelays.h"
#include "Settings/Editor/MonitorEditorServices.h"
#include "Settings/Editor/QueryBodies.h"
#include "Support/Cancellation.h"
#include "Watch/MonitorDrafts.h"
#include "Watch/QueryStyle.h"
#include "Watch/ValidationRules.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class QThreadPool;
class QTimeZone;
class RowsTableModel;
struct ItemDetail;

class MonitorEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Opening.
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY changed)
    Q_PROPERTY(bool isNew READ isNew NOTIFY changed)
    Q_PROPERTY(QString filePath READ filePath NOTIFY changed)
    Q_PROPERTY(QString kindId READ kindId NOTIFY changed)
    Q_PROPERTY(QString kindTitle READ kindTitle NOTIFY changed)
    Q_PROPERTY(QString openProblem READ openProblem NOTIFY changed)
    Q_PROPERTY(bool isEdited READ isEdited NOTIFY changed)
    // Header card.
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(QString titlePlaceholder READ titlePlaceholder NOTIFY changed)
    Q_PROPERTY(QString connection READ connection WRITE setConnection NOTIFY changed)
    Q_PROPERTY(QVariantList connectionOptions READ connectionOptions NOTIFY changed)
    Q_PROPERTY(QString connectionProblem READ connectionProblem NOTIFY changed)
    Q_PROPERTY(QString providerId READ providerId NOTIFY changed)
    Q_PROPERTY(QString providerName READ providerName NOTIFY changed)
    // Query card.
    Q_PROPERTY(QString queryTitle READ queryTitle NOTIFY changed)
    Q_PROPERTY(QString querySubtitle READ querySubtitle NOTIFY changed)
    Q_PROPERTY(QString styleName READ styleName NOTIFY changed)
    // "sql", "validation", "text", "form" (a key:value body) or "file" (a
    // file the form cannot read, edited as its whole text).
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(QString queryText READ queryText WRITE setQueryText NOTIFY queryTextChanged)
    Q_PROPERTY(QString queryPlaceholder READ queryPlaceholder NOTIFY changed)
    Q_PROPERTY(QString queryHint READ queryHint NOTIFY changed)
    // The tables the statement reads, worked out on the editor's pool: a long
    // statement never holds up opening the page or the pause after typing.
    Q_PROPERTY(QStringList tables READ shownTables NOTIFY tablesChanged)
    // Key:value body.
    Q_PROPERTY(QString fieldsSource READ fieldsSource NOTIFY changed)
    Q_PROPERTY(QVariantMap form READ form NOTIFY changed)
    Q_PROPERTY(bool formReadable READ formReadable NOTIFY changed)
    Q_PROPERTY(bool asText READ asText NOTIFY changed)
    Q_PROPERTY(QString formNote READ formNote NOTIFY changed)
    // Where the field views' pickers load their lists: the kind's provider
    // and the connector chosen in the header.
    Q_PROPERTY(ChoiceSource *choiceSource READ choiceSource NOTIFY changed)
    // The catalogue's example queries of the kind: { id, title, query }.
    Q_PROPERTY(QVariantList examples READ examples NOTIFY changed)
    // Validation body.
    Q_PROPERTY(QString ruleTable READ ruleTable WRITE setRuleTable NOTIFY changed)
    Q_PROPERTY(QString ruleColumn READ ruleColumn WRITE setRuleColumn NOTIFY changed)
    Q_PROPERTY(QString ruleCondition READ ruleCondition WRITE setRuleCondition NOTIFY changed)
    Q_PROPERTY(QString ruleValue READ ruleValue WRITE setRuleValue NOTIFY changed)
    Q_PROPERTY(QVariantList ruleConditionOptions READ ruleConditionOptions CONSTANT)
    Q_PROPERTY(bool ruleTakesValue READ ruleTakesValue NOTIFY changed)
    Q_PROPERTY(bool ruleComplete READ ruleComplete NOTIFY changed)
    Q_PROPERTY(QString ruleSQL READ ruleSQL NOTIFY changed)
    // Test bar and preview.
    Q_PROPERTY(QString testState READ testState NOTIFY changed)
    Q_PROPERTY(QString testStatus READ testStatus NOTIFY changed)
    Q_PROPERTY(bool canTest READ canTest NOTIFY changed)
    Q_PROPERTY(QString testError READ testError NOTIFY changed)
    Q_PROPERTY(bool testHasRows READ testHasRows NOTIFY changed)
    Q_PROPERTY(QString noMatchesText READ noMatchesText NOTIFY changed)
    Q_PROPERTY(RowsTableModel *previewRows READ previewRows CONSTANT)
    // Rows the kind's provider reads as items are shown as item rows: the
    // first eight (entries as the item views take them) and a line counting
    // the rest.
    Q_PROPERTY(bool testShowsItems READ testShowsItems NOTIFY changed)
    Q_PROPERTY(QVariantList previewItems READ previewItems NOTIFY changed)
    Q_PROPERTY(QString previewMoreText READ previewMoreText NOTIFY changed)
    // Alert card.
    Q_PROPERTY(QString trigger READ trigger WRITE setTrigger NOTIFY changed)
    Q_PROPERTY(QVariantList triggerOptions READ triggerOptions NOTIFY changed)
    Q_PROPERTY(bool triggerLocked READ triggerLocked NOTIFY changed)
    Q_PROPERTY(QString comparison READ comparison WRITE setComparison NOTIFY changed)
    Q_PROPERTY(QVariantList comparisonOptions READ comparisonOptions CONSTANT)
    Q_PROPERTY(QString comparisonLabel READ comparisonLabel NOTIFY changed)
    Q_PROPERTY(qint64 threshold READ threshold WRITE setThreshold NOTIFY changed)
    Q_PROPERTY(QString sound READ sound WRITE setSound NOTIFY changed)
    Q_PROPERTY(QVariantList soundOptions READ soundOptions NOTIFY changed)
    // Schedule card.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed)
    Q_PROPERTY(QString activeDetail READ activeDetail NOTIFY changed)
    Q_PROPERTY(QString scheduleMode READ scheduleMode WRITE setScheduleMode NOTIFY changed)
    Q_PROPERTY(QVariantList modeOptions READ modeOptions CONSTANT)
    Q_PROPERTY(qint64 every READ every WRITE setEvery NOTIFY changed)
    Q_PROPERTY(QString unit READ unit WRITE setUnit NOTIFY changed)
    Q_PROPERTY(QVariantList unitOptions READ unitOptions NOTIFY changed)
    Q_PROPERTY(bool limited READ limited WRITE setLimited NOTIFY changed)
    Q_PROPERTY(QVariantList days READ days NOTIFY changed)
    Q_PROPERTY(QVariantList dayButtons READ dayButtons NOTIFY changed)
    Q_PROPERTY(QString windowStart READ windowStart NOTIFY changed)
    Q_PROPERTY(QString windowEnd READ windowEnd NOTIFY changed)
    Q_PROPERTY(QStringList times READ times NOTIFY changed)
    Q_PROPERTY(bool usesCron READ usesCron NOTIFY changed)
    Q_PROPERTY(QString cron READ cron WRITE setCron NOTIFY changed)
    Q_PROPERTY(QString cronToggleText READ cronToggleText NOTIFY changed)
    Q_PROPERTY(QString onceDate READ onceDate NOTIFY changed)
    Q_PROPERTY(QString onceTime READ onceTime NOTIFY changed)
    Q_PROPERTY(QString summaryProblem READ summaryProblem NOTIFY changed)
    Q_PROPERTY(QString summaryDescription READ summaryDescription NOTIFY changed)
    Q_PROPERTY(QString summaryNext READ summaryNext NOTIFY changed)
    // Advanced section.
    Q_PROPERTY(bool showsAdvanced READ showsAdvanced WRITE setShowsAdvanced NOTIFY changed)
    Q_PROPERTY(QString advancedSummary READ advancedSummary NOTIFY changed)
    Q_PROPERTY(bool identityShown READ identityShown NOTIFY changed)
    Q_PROPERTY(QString identityLabel READ identityLabel NOTIFY changed)
    Q_PROPERTY(QString identityPlaceholder READ identityPlaceholder NOTIFY changed)
    Q_PROPERTY(QString identityHint READ identityHint NOTIFY changed)
    Q_PROPERTY(QString keyColumns READ keyColumns WRITE setKeyColumns NOTIFY changed)
    Q_PROPERTY(QString lineLabel READ lineLabel NOTIFY changed)
    Q_PROPERTY(QString lineHint READ lineHint NOTIFY changed)
    Q_PROPERTY(QString linePlaceholder READ linePlaceholder NOTIFY changed)
    Q_PROPERTY(QString lineTemplate READ lineTemplate WRITE setLineTemplate NOTIFY changed)
    Q_PROPERTY(bool hasWarehouse READ hasWarehouse NOTIFY changed)
    Q_PROPERTY(QVariantList placeFields READ placeFields NOTIFY changed)
    Q_PROPERTY(QString costText READ costText NOTIFY changed)
    Q_PROPERTY(bool costIsWarning READ costIsWarning NOTIFY changed)
    // Agents section.
    Q_PROPERTY(QVariantList agentOptions READ agentOptions NOTIFY changed)
    Q_PROPERTY(QString agentFolder READ agentFolder WRITE setAgentFolder NOTIFY changed)
    Q_PROPERTY(QString agentsHint READ agentsHint NOTIFY changed)
    Q_PROPERTY(QString agentFolderHint READ agentFolderHint NOTIFY changed)
    Q_PROPERTY(bool agentFolderHintIsProblem READ agentFolderHintIsProblem NOTIFY changed)
    // Footer.
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(QString saveError READ saveError NOTIFY changed)
    Q_PROPERTY(QString footerMessage READ footerMessage NOTIFY changed)
    Q_PROPERTY(bool footerIsError READ footerIsError NOTIFY changed)
    Q_PROPERTY(QString saveTitle READ saveTitle NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    // A save that met a file changed on disk: both texts, neither lost.
    Q_PROPERTY(bool hasConflict READ hasConflict NOTIFY changed)
    Q_PROPERTY(QString conflictDiskText READ conflictDiskText NOTIFY changed)
    Q_PROPERTY(QString conflictOurText READ conflictOurText NOTIFY changed)
public:
    enum class Trigger { newRows, count };
    enum class TestState { idle, running, rows, failure };

    struct CostPlace {
        SQLPlace place;
        double interval = 0;
        bool operator==(const CostPlace &) const = default;
    };

    explicit MonitorEditorModel(QObject *parent = nullptr);
    MonitorEditorModel(MonitorEditorServices services, QObject *parent = nullptr);
    ~MonitorEditorModel() override;

    // The editor's own pool of threads: tests, cost estimates.
    static QThreadPool &pool();
    // How long typing may pause before the cost is estimated.
    static constexpr qint64 costDelayMs = 400;
    // How long typing in the query may pause before the page hears what the
    // new text changed (the footer's problem, the tables line).
    static constexpr qint64 typingPauseMs = 150;

    Q_INVOKABLE bool openFile(const QString &path);
    // A new draft of the kind; from an example also its title, its table
    // check ({table, column, condition, value}) and its alert rule ("count > 10").
    Q_INVOKABLE bool openNew(const QString &kindId, const QString &connector = QString(), const QString &query = QString(),
                             const QString &title = QString(), const QVariantMap &rule = QVariantMap(),
                             const QString &alert = QString());

    Q_INVOKABLE void runTest();
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();
    // Closing the editor: a running test and a pending estimate are dropped.
    Q_INVOKABLE void close();

    Q_INVOKABLE void setFormValue(const QString &key, const QVariant &value);
    Q_INVOKABLE void setFormValues(const QVariantMap &values);
    // Writes the form back in its own words, without marking the monitor edited.
    Q_INVOKABLE void writeBackForm();
    Q_INVOKABLE void editAsText();
    Q_INVOKABLE void editAsForm();
    // An example chip: the whole query becomes the example's.
    Q_INVOKABLE void chooseExample(const QString &query);

    Q_INVOKABLE void playSound();
    Q_INVOKABLE void toggleDay(int day);
    Q_INVOKABLE void setWindowStart(const QString &text);
    Q_INVOKABLE void setWindowEnd(const QString &text);
    Q_INVOKABLE void addTime();
    Q_INVOKABLE void removeTime(int index);
    Q_INVOKABLE void setTime(int index, const QString &text);
    Q_INVOKABLE void toggleCron();
    Q_INVOKABLE void setOnceDate(const QString &isoDate);
    Q_INVOKABLE void setOnceTime(const QString &text);
    Q_INVOKABLE void setPlace(const QString &field, const QString &value);
    Q_INVOKABLE void toggleAgent(const QString &agent);
    // The desktop's folder panel for the agents' folder; false when the
    // application installed none (the folder is typed).
    Q_INVOKABLE bool chooseAgentFolder();
    Q_PROPERTY(bool canChooseFolder READ canChooseFolder CONSTANT)
    bool canChooseFolder() const;
    // Re-reads the summary's next runs (the page ticks every 30 seconds).
    Q_INVOKABLE void refreshSummary();

    // The conflict: write ours over the disk's, or keep both by saving ours
    // as a new file.
    Q_INVOKABLE void overwrite();
    Q_INVOKABLE void saveCopy();

    // The provider of the kind (the JSON path field asks it for samples).
    const std::shared_ptr<const ConnectorProvider> &provider() const { return m_provider; }
    // Cancelled when the editor closes: work started for its fields stops.
    CancellationToken closeToken() const { return m_closeToken; }
    QVariantList examples() const;
    // The tables line: the last worked-out tables; asks for the current
    // text's when they are older.
    QStringList shownTables() const;

    // State for C++ callers and tests.
    const MonitorKind &kind() const { return m_kind; }
    const MonitorDraft &draft() const { return m_draft; }
    MonitorDraft current() const;
    std::optional<QString> problemText() const;
    std::optional<QString> connectionProblemText() const;
    const SQLWarehouseProvider *warehouse() const;
    SQLPlace defaults() const;
    CostPlace costPlace() const;
    TestState testStateValue() const { return m_testState; }
    Trigger triggerValue() const { return m_trigger; }
    std::optional<ResultSet> testRows() const { return m_testRows; }
    // The rows of an answer as the provider's items, in order; nothing when
    // the provider has no items of the kind or any row gives none (then the
    // whole answer is a table). A cell past a short row's end is missing;
    // of two columns of one name the first one's text is kept.
    static std::optional<QList<ItemDetail>> itemsOf(const ResultSet &result, const QString &kind,
                                                    const ConnectorProvider *provider, const QTimeZone &zone);
    static constexpr int previewItemLimit = 8;
    std::optional<SQLCost> cost() const { return m_cost; }
    qint64 costRequests() const { return m_costRequests; }
    int generation() const { return m_generation; }
    std::optional<QString> savedID() const { return m_savedID; }
    void setRule(const ValidationRule &rule);
    const ValidationRule &rule() const { return m_rule; }
    // Edits the draft through a function (tests, the schedule card).
    void editDraft(const std::function<void(MonitorDraft &)> &edit);

    bool isOpen() const { return m_open; }
    bool isNew() const { return m_isNew; }
    QString filePath() const { return m_path; }
    QString kindId() const { return m_kind.id; }
    QString kindTitle() const { return m_kind.title; }
    QString openProblem() const { return m_openProblem; }
    bool isEdited() const;
    QString title() const { return m_draft.name; }
    void setTitle(const QString &title);
    QString titlePlaceholder() const;
    QString connection() const { return m_draft.connection.value_or(QString()); }
    void setConnection(const QString &name);
    QVariantList connectionOptions() const;
    QString connectionProblem() const { return connectionProblemText().value_or(QString()); }
    QString providerId() const { return m_kind.provider; }
    QString providerName() const;
    QString queryTitle() const;
    QString querySubtitle() const;
    QString styleName() const;
    QString body() const;
    QString queryText() const { return m_raw ? m_rawText : m_draft.sql; }
    void setQueryText(const QString &text);
    QString queryPlaceholder() const;
    QString queryHint() const { return m_kind.queryHint.value_or(QString()); }
    QStringList tables() const;
    QString fieldsSource() const;
    QVariantMap form() const;
    bool formReadable() const;
    // A form whose last write does not read yet (a value half typed) stays
    // shown until the text is edited from outside the fields.
    bool asText() const { return m_asText || (!formReadable() && !m_formHeld); }
    ChoiceSource *choiceSource() const;
    QString formNote() const;
    QString ruleTable() const { return m_rule.table; }
    void setRuleTable(const QString &text);
    QString ruleColumn() const { return m_rule.column; }
    void setRuleColumn(const QString &text);
    QString ruleCondition() const { return ValidationRule::rawValue(m_rule.condition); }
    void setRuleCondition(const QString &raw);
    QString ruleValue() const { return m_rule.value; }
    void setRuleValue(const QString &text);
    QVariantList ruleConditionOptions() const;
    bool ruleTakesValue() const { return ValidationRule::takesValue(m_rule.condition); }
    bool ruleComplete() const { return m_rule.isComplete(); }
    QString ruleSQL() const;
    QString testState() const;
    QString testStatus() const;
    bool canTest() const;
    QString testError() const { return m_testError; }
    bool testHasRows() const { return m_testRows && !m_testRows->rows.isEmpty(); }
    QString noMatchesText() const;
    RowsTableModel *previewRows() const { return m_previewRows; }
    bool testShowsItems() const { return m_previewItemCount > 0; }
    QVariantList previewItems() const { return m_previewItems; }
    QString previewMoreText() const;
    QString trigger() const { return m_trigger == Trigger::count ? QStringLiteral("count") : QStringLiteral("newRows"); }
    void setTrigger(const QString &trigger);
    QVariantList triggerOptions() const;
    bool triggerLocked() const { return m_kind.alertColumn.has_value(); }
    QString comparison() const { return AlertRule::symbol(m_comparison); }
    void setComparison(const QString &symbol);
    QVariantList comparisonOptions() const;
    QString comparisonLabel() const;
    qint64 threshold() const { return m_threshold; }
    void setThreshold(qint64 threshold);
    QString sound() const { return m_draft.sound.value_or(QString()); }
    void setSound(const QString &sound);
    QVariantList soundOptions() const;
    bool active() const { return !m_draft.paused; }
    void setActive(bool active);
    QString activeDetail() const;
    QString scheduleMode() const { return ScheduleDraft::rawValue(m_draft.schedule.mode); }
    void setScheduleMode(const QString &mode);
    QVariantList modeOptions() const;
    qint64 every() const { return m_draft.every; }
    void setEvery(qint64 every);
    QString unit() const { return MonitorDraft::rawValue(m_draft.unit); }
    void setUnit(const QString &unit);
    QVariantList unitOptions() const;
    bool limited() const { return m_draft.schedule.limited; }
    void setLimited(bool limited);
    QVariantList days() const;
    QVariantList dayButtons() const;
    QString windowStart() const;
    QString windowEnd() const;
    QStringList times() const;
    bool usesCron() const { return m_draft.schedule.usesCron; }
    QString cron() const { return m_draft.schedule.cron; }
    void setCron(const QString &cron);
    QString cronToggleText() const;
    QString onceDate() const;
    QString onceTime() const;
    QString summaryProblem() const;
    QString summaryDescription() const;
    QString summaryNext() const;
    bool showsAdvanced() const { return m_showsAdvanced; }
    void setShowsAdvanced(bool shows);
    QString advancedSummary() const;
    QStringList customised() const;
    bool identityShown() const { return m_trigger == Trigger::newRows; }
    QString identityLabel() const;
    QString identityPlaceholder() const;
    QString identityHint() const;
    QString keyColumns() const { return m_draft.keyColumns; }
    void setKeyColumns(const QString &text);
    QString lineLabel() const;
    QString lineHint() const;
    QString linePlaceholder() const { return m_kind.rowLine; }
    QString lineTemplate() const { return m_draft.title; }
    void setLineTemplate(const QString &text);
    bool hasWarehouse() const { return warehouse() != nullptr; }
    QVariantList placeFields() const;
    QString costText() const;
    bool costIsWarning() const { return m_cost && m_cost->isWarning; }
    QVariantList agentOptions() const;
    QString agentFolder() const { return m_draft.agentFolder; }
    void setAgentFolder(const QString &folder);
    QString agentsHint() const;
    QString agentFolderHint() const;
    bool agentFolderHintIsProblem() const;
    QString problem() const { return problemText().value_or(QString()); }
    QString saveError() const { return m_saveError.value_or(QString()); }
    QString footerMessage() const;
    bool footerIsError() const { return m_saveError.has_value(); }
    QString saveTitle() const { return m_isNew ? QStringLiteral("Create Monitor") : QStringLiteral("Save Changes"); }
    bool canSave() const;
    bool hasConflict() const { return m_conflictDisk.has_value(); }
    QString conflictDiskText() const { return m_conflictDisk.value_or(QString()); }
    QString conflictOurText() const { return m_conflictOurs.value_or(QString()); }

Q_SIGNALS:
    void changed();
    void queryTextChanged();
    void tablesChanged();
    // The query text was replaced from outside the code editor (opening,
    // a form write, an example): the editor takes the new text.
    void queryReplaced();
    void saved(const QString &path);
    void cancelled();

private:
    void reset();
    bool startFrom(const MonitorKind &kind, std::shared_ptr<const ConnectorProvider> provider, MonitorDraft draft);
    // `publish` false: the page hears of it after the typing pause.
    void touched(bool publish = true);
    void publishAfterPause();
    void dropTest();
    void showPreviewItems(const ResultSet &result);
    void updateCost();
    void writeFile(const std::optional<QString> &replacing, const std::optional<QString> &expecting, bool copy);
    std::optional<QueryBody> keyValueBody() const;
    QDateTime now() const;
    void setQuery(const QString &text, bool fromEditor);

    MonitorEditorServices m_services;
    ConnectorRegistry m_registry;
    std::shared_ptr<const ConnectorProvider> m_provider;
    MonitorKind m_kind;
    bool m_open = false;
    bool m_isNew = true;
    QString m_path;
    QString m_fileID;
    std::optional<QString> m_fileText;
    QString m_openProblem;
    bool m_raw = false;
    QString m_rawText;
    QList<Connector> m_connectors;

    MonitorDraft m_draft;
    MonitorDraft m_startCurrent;
    MonitorDraft m_lastCurrent;
    ValidationRule m_rule;
    Trigger m_trigger = Trigger::newRows;
    AlertRule::Comparison m_comparison = AlertRule::Comparison::greater;
    qint64 m_threshold = 0;
    bool m_showsAdvanced = false;
    bool m_asText = false;
    QVariantMap m_lastForm;
    bool m_formHeld = false;
    mutable QPointer<ChoiceSource> m_choiceSource;
    mutable std::optional<QString> m_choiceConnection;
    mutable const ConnectorProvider *m_choiceProvider = nullptr;

    TestState m_testState = TestState::idle;
    int m_generation = 0;
    CancellationToken m_testToken;
    CancellationToken m_closeToken;
    std::optional<ResultSet> m_testRows;
    QString m_testError;
    RowsTableModel *m_previewRows = nullptr;
    QVariantList m_previewItems;
    qsizetype m_previewItemCount = 0;

    std::optional<QString> m_saveError;
    std::optional<QString> m_savedID;
    std::optional<QString> m_conflictDisk;
    std::optional<QString> m_conflictOurs;

    std::optional<CostPlace> m_costPlace;
    std::optional<SQLCost> m_cost;
    std::optional<EditorDelays::Handle> m_costWork;
    // What derives from typed text (the problem, the tables, the edited
    // mark) is published once the typing pauses, not at every keystroke.
    std::optional<EditorDelays::Handle> m_publishWork;
    int m_costGeneration = 0;
    qint64 m_costRequests = 0;
    QDateTime m_summaryAt;

    // What every property read would otherwise recompute from the whole
    // query (a parse of the file text, the tables read): kept until the
    // next edit.
    void invalidate();
    mutable std::optional<std::optional<QString>> m_problemCache;
    mutable std::optional<QStringList> m_tablesCache;
    // The tables line's answer and the text round it belongs to; every edit
    // starts a new round.
    void askTables() const;
    mutable QStringList m_shownTables;
    mutable int m_shownTablesRound = -1;
    mutable int m_tablesAsked = -1;
    int m_tablesRound = 0;
    mutable std::optional<std::pair<std::optional<QString>, SQLPlace>> m_defaultsCache;
};
