#pragma once
// The monitor editor's page, for MonitorEditorPage.qml: the draft being
// edited and what follows from it (the draft as it would be saved, the one
// problem that blocks saving), the test run, the cost estimate and the save.
// What each card shows is its own object (EditorCards.h) over this draft;
// the kind's field views read the form here. QML only draws them and calls
// the operations.
//
// Opened for a monitor file (openFile) or for a new draft (openNew). Tests,
// cost estimates and the like run on the editor's own pool, never on the
// watch center's check slots; an answer that arrives after the draft changed
// or the editor closed is dropped (each carries a generation number).

#include "Connectors/Connectors.h"
#include "Connectors/Rows.h"
#include "Connectors/SQLWarehouses.h"
#include "Settings/Connectors/ChoicePickerModel.h"
#include "Settings/Editor/EditorCards.h"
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
    // The page's cards, each telling of its own changes: a keystroke in the
    // query reaches only the query body and what reads its text.
    Q_PROPERTY(HeaderCard *header READ header CONSTANT)
    Q_PROPERTY(QueryBodyCard *queryBody READ queryBody CONSTANT)
    Q_PROPERTY(TestRunCard *testRun READ testRun CONSTANT)
    Q_PROPERTY(AlertRuleCard *alertRule READ alertRule CONSTANT)
    Q_PROPERTY(ScheduleCard *schedule READ schedule CONSTANT)
    Q_PROPERTY(AdvancedCard *advanced READ advanced CONSTANT)
    Q_PROPERTY(AgentsCard *agents READ agents CONSTANT)
    Q_PROPERTY(FooterCard *footer READ footer CONSTANT)
    // What the kind's field views read and write, each on its own signal.
    Q_PROPERTY(QString kindId READ kindId NOTIFY opened)
    Q_PROPERTY(bool isNew READ isNew NOTIFY opened)
    Q_PROPERTY(QString queryText READ queryText WRITE setQueryText NOTIFY queryTextChanged)
    Q_PROPERTY(QVariantMap form READ form NOTIFY formChanged)
    // Where the field views' pickers load their lists: the kind's provider
    // and the connector chosen in the header.
    Q_PROPERTY(ChoiceSource *choiceSource READ choiceSource NOTIFY choiceSourceChanged)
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
    // The conflict: write ours over the disk's, or keep both by saving ours
    // as a new file.
    Q_INVOKABLE void overwrite();
    Q_INVOKABLE void saveCopy();

    Q_INVOKABLE void setFormValue(const QString &key, const QVariant &value);
    Q_INVOKABLE void setFormValues(const QVariantMap &values);
    // Writes the form back in its own words, without marking the monitor edited.
    Q_INVOKABLE void writeBackForm();

    HeaderCard *header() const { return m_header; }
    QueryBodyCard *queryBody() const { return m_queryBody; }
    TestRunCard *testRun() const { return m_testRun; }
    AlertRuleCard *alertRule() const { return m_alertRule; }
    ScheduleCard *schedule() const { return m_schedule; }
    AdvancedCard *advanced() const { return m_advanced; }
    AgentsCard *agents() const { return m_agents; }
    FooterCard *footer() const { return m_footer; }

    // The provider of the kind (the JSON path field asks it for samples).
    const std::shared_ptr<const ConnectorProvider> &provider() const { return m_provider; }
    // Cancelled when the editor closes: work started for its fields stops.
    CancellationToken closeToken() const { return m_closeToken; }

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
    bool isEdited() const;
    // The tables the statement reads, worked out here and now.
    QStringList tables() const;

    QString kindId() const { return m_kind.id; }
    bool isNew() const { return m_isNew; }
    QString queryText() const { return m_raw ? m_rawText : m_draft.sql; }
    void setQueryText(const QString &text);
    QVariantMap form() const;
    ChoiceSource *choiceSource() const;

Q_SIGNALS:
    // Once an edit is published (at once, or after the typing pause): the
    // cards have re-read what they show.
    void changed();
    void opened();
    void queryTextChanged();
    void formChanged();
    void choiceSourceChanged();
    // The query text was replaced from outside the code editor (opening,
    // a form write, an example): the editor takes the new text.
    void queryReplaced();
    void saved(const QString &path);
    void cancelled();

private:
    friend class HeaderCard;
    friend class QueryBodyCard;
    friend class TestRunCard;
    friend class AlertRuleCard;
    friend class ScheduleCard;
    friend class AdvancedCard;
    friend class AgentsCard;
    friend class FooterCard;

    void reset();
    bool startFrom(const MonitorKind &kind, std::shared_ptr<const ConnectorProvider> provider, MonitorDraft draft);
    // `atOnce` false: the page hears of it after the typing pause.
    void touched(bool atOnce = true);
    void publishAfterPause();
    // Every card re-reads what it shows and tells only of what differs.
    void publish();
    void dropTest();
    void showPreviewItems(const ResultSet &result);
    void updateCost();
    void writeFile(const std::optional<QString> &replacing, const std::optional<QString> &expecting, bool copy);
    std::optional<QueryBody> keyValueBody() const;
    bool formReadable() const;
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
    // What the field views were last told.
    QString m_shownKind;
    bool m_shownNew = true;
    QVariantMap m_shownForm;
    std::pair<const ConnectorProvider *, std::optional<QString>> m_shownChoice{nullptr, std::nullopt};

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

    HeaderCard *m_header = nullptr;
    QueryBodyCard *m_queryBody = nullptr;
    TestRunCard *m_testRun = nullptr;
    AlertRuleCard *m_alertRule = nullptr;
    ScheduleCard *m_schedule = nullptr;
    AdvancedCard *m_advanced = nullptr;
    AgentsCard *m_agents = nullptr;
    FooterCard *m_footer = nullptr;
};
