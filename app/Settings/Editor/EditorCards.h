#pragma once
// The monitor editor page's cards, each an object of its own over the page's
// draft (MonitorEditorModel): the header with its connector, the query body,
// the test run with its preview, the alert rule, the agents, the schedule,
// the advanced section and the footer with the save. Each tells QML of its
// own changes, so an edit re-evaluates only the bindings of the cards it
// changed, and a keystroke in the query only what reads its text.
//
// A card's plain properties share its `changed` signal, raised when the page
// publishes an edit and one of them reads otherwise than last time.

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

class MonitorEditorModel;
class RowsTableModel;

class EditorCard : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit EditorCard(MonitorEditorModel &page);
    // Re-reads every property told through `changed`; signals when one
    // differs, or `always` (a field that refused what was typed shows the
    // kept value again).
    void refresh(bool always = false);

Q_SIGNALS:
    void changed();

protected:
    // An entry of a menu's options: { value, label }.
    static QVariantMap option(const QVariant &value, const QString &label);

    MonitorEditorModel &m_page;

private:
    QVariantList m_shown;
};

class HeaderCard : public EditorCard {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY changed)
    Q_PROPERTY(bool isNew READ isNew NOTIFY changed)
    Q_PROPERTY(QString filePath READ filePath NOTIFY changed)
    Q_PROPERTY(QString kindId READ kindId NOTIFY changed)
    Q_PROPERTY(QString kindTitle READ kindTitle NOTIFY changed)
    Q_PROPERTY(QString openProblem READ openProblem NOTIFY changed)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(QString titlePlaceholder READ titlePlaceholder NOTIFY changed)
    Q_PROPERTY(QString connection READ connection WRITE setConnection NOTIFY changed)
    Q_PROPERTY(QVariantList connectionOptions READ connectionOptions NOTIFY changed)
    Q_PROPERTY(QString connectionProblem READ connectionProblem NOTIFY changed)
    Q_PROPERTY(QString providerId READ providerId NOTIFY changed)
    Q_PROPERTY(QString providerName READ providerName NOTIFY changed)
public:
    using EditorCard::EditorCard;
    bool isOpen() const;
    bool isNew() const;
    QString filePath() const;
    QString kindId() const;
    QString kindTitle() const;
    QString openProblem() const;
    QString title() const;
    void setTitle(const QString &title);
    QString titlePlaceholder() const;
    QString connection() const;
    void setConnection(const QString &name);
    QVariantList connectionOptions() const;
    QString connectionProblem() const;
    QString providerId() const;
    QString providerName() const;
};

class QueryBodyCard : public EditorCard {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString styleName READ styleName NOTIFY changed)
    // "sql", "validation", "text", "form" (a key:value body) or "file" (a
    // file the form cannot read, edited as its whole text).
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    // The tables the statement reads, worked out on the editor's pool: a long
    // statement never holds up opening the page or the pause after typing.
    Q_PROPERTY(QStringList tables READ tables NOTIFY tablesChanged)
    // Key:value body.
    Q_PROPERTY(QString fieldsSource READ fieldsSource NOTIFY changed)
    Q_PROPERTY(bool formReadable READ formReadable NOTIFY changed)
    Q_PROPERTY(bool asText READ asText NOTIFY changed)
    Q_PROPERTY(QString formNote READ formNote NOTIFY changed)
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
public:
    using EditorCard::EditorCard;
    QString title() const;
    QString subtitle() const;
    QString styleName() const;
    QString body() const;
    QString text() const;
    void setText(const QString &text);
    QString placeholder() const;
    QString hint() const;
    // The tables line: the last worked-out tables; asks for the current
    // text's when they are older.
    QStringList tables() const;
    QString fieldsSource() const;
    bool formReadable() const;
    // A form whose last write does not read yet (a value half typed) stays
    // shown until the text is edited from outside the fields.
    bool asText() const;
    QString formNote() const;
    QVariantList examples() const;
    QString ruleTable() const;
    void setRuleTable(const QString &text);
    QString ruleColumn() const;
    void setRuleColumn(const QString &text);
    QString ruleCondition() const;
    void setRuleCondition(const QString &raw);
    QString ruleValue() const;
    void setRuleValue(const QString &text);
    QVariantList ruleConditionOptions() const;
    bool ruleTakesValue() const;
    bool ruleComplete() const;
    QString ruleSQL() const;

    Q_INVOKABLE void editAsText();
    Q_INVOKABLE void editAsForm();
    // An example chip: the whole query becomes the example's.
    Q_INVOKABLE void chooseExample(const QString &query);

Q_SIGNALS:
    void textChanged();
    void tablesChanged();
};

class TestRunCard : public EditorCard {
    Q_OBJECT
    QML_ANONYMOUS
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
public:
    using EditorCard::EditorCard;
    QString testState() const;
    QString testStatus() const;
    bool canTest() const;
    QString testError() const;
    bool testHasRows() const;
    QString noMatchesText() const;
    RowsTableModel *previewRows() const;
    bool testShowsItems() const;
    QVariantList previewItems() const;
    QString previewMoreText() const;
};

class AlertRuleCard : public EditorCard {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString trigger READ trigger WRITE setTrigger NOTIFY changed)
    Q_PROPERTY(QVariantList triggerOptions READ triggerOptions NOTIFY changed)
    Q_PROPERTY(bool triggerLocked READ triggerLocked NOTIFY changed)
    Q_PROPERTY(QString comparison READ comparison WRITE setComparison NOTIFY changed)
    Q_PROPERTY(QVariantList comparisonOptions READ comparisonOptions CONSTANT)
    Q_PROPERTY(QString comparisonLabel READ comparisonLabel NOTIFY changed)
    Q_PROPERTY(qint64 threshold READ threshold WRITE setThreshold NOTIFY changed)
    Q_PROPERTY(QString sound READ sound WRITE setSound NOTIFY changed)
    Q_PROPERTY(QVariantList soundOptions READ soundOptions NOTIFY changed)
public:
    using EditorCard::EditorCard;
    QString trigger() const;
    void setTrigger(const QString &trigger);
    QVariantList triggerOptions() const;
    bool triggerLocked() const;
    QString comparison() const;
    void setComparison(const QString &symbol);
    QVariantList comparisonOptions() const;
    QString comparisonLabel() const;
    qint64 threshold() const;
    void setThreshold(qint64 threshold);
    QString sound() const;
    void setSound(const QString &sound);
    QVariantList soundOptions() const;
    Q_INVOKABLE void playSound();
};

class ScheduleCard : public EditorCard {
    Q_OBJECT
    QML_ANONYMOUS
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
public:
    using EditorCard::EditorCard;
    bool active() const;
    void setActive(bool active);
    QString activeDetail() const;
    QString scheduleMode() const;
    void setScheduleMode(const QString &mode);
    QVariantList modeOptions() const;
    qint64 every() const;
    void setEvery(qint64 every);
    QString unit() const;
    void setUnit(const QString &unit);
    QVariantList unitOptions() const;
    bool limited() const;
    void setLimited(bool limited);
    QVariantList days() const;
    QVariantList dayButtons() const;
    QString windowStart() const;
    QString windowEnd() const;
    QStringList times() const;
    bool usesCron() const;
    QString cron() const;
    void setCron(const QString &cron);
    QString cronToggleText() const;
    QString onceDate() const;
    QString onceTime() const;
    QString summaryProblem() const;
    QString summaryDescription() const;
    QString summaryNext() const;

    Q_INVOKABLE void toggleDay(int day);
    Q_INVOKABLE void setWindowStart(const QString &text);
    Q_INVOKABLE void setWindowEnd(const QString &text);
    Q_INVOKABLE void addTime();
    Q_INVOKABLE void removeTime(int index);
    Q_INVOKABLE void setTime(int index, const QString &text);
    Q_INVOKABLE void toggleCron();
    Q_INVOKABLE void setOnceDate(const QString &isoDate);
    Q_INVOKABLE void setOnceTime(const QString &text);
    // Re-reads the summary's next runs (the page ticks every 30 seconds).
    Q_INVOKABLE void refreshSummary();
};

class AdvancedCard : public EditorCard {
    Q_OBJECT
    QML_ANONYMOUS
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
public:
    using EditorCard::EditorCard;
    bool showsAdvanced() const;
    void setShowsAdvanced(bool shows);
    QString advancedSummary() const;
    QStringList customised() const;
    bool identityShown() const;
    QString identityLabel() const;
    QString identityPlaceholder() const;
    QString identityHint() const;
    QString keyColumns() const;
    void setKeyColumns(const QString &text);
    QString lineLabel() const;
    QString lineHint() const;
    QString linePlaceholder() const;
    QString lineTemplate() const;
    void setLineTemplate(const QString &text);
    bool hasWarehouse() const;
    QVariantList placeFields() const;
    QString costText() const;
    bool costIsWarning() const;
    Q_INVOKABLE void setPlace(const QString &field, const QString &value);
};

class AgentsCard : public EditorCard {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QVariantList agentOptions READ agentOptions NOTIFY changed)
    Q_PROPERTY(QString agentFolder READ agentFolder WRITE setAgentFolder NOTIFY changed)
    Q_PROPERTY(QString agentsHint READ agentsHint NOTIFY changed)
    Q_PROPERTY(QString agentFolderHint READ agentFolderHint NOTIFY changed)
    Q_PROPERTY(bool agentFolderHintIsProblem READ agentFolderHintIsProblem NOTIFY changed)
    Q_PROPERTY(bool canChooseFolder READ canChooseFolder CONSTANT)
public:
    using EditorCard::EditorCard;
    QVariantList agentOptions() const;
    QString agentFolder() const;
    void setAgentFolder(const QString &folder);
    QString agentsHint() const;
    QString agentFolderHint() const;
    bool agentFolderHintIsProblem() const;
    bool canChooseFolder() const;
    Q_INVOKABLE void toggleAgent(const QString &agent);
    // The desktop's folder panel for the agents' folder; false when the
    // application installed none (the folder is typed).
    Q_INVOKABLE bool chooseAgentFolder();
};

class FooterCard : public EditorCard {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool isEdited READ isEdited NOTIFY changed)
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
    using EditorCard::EditorCard;
    bool isEdited() const;
    QString problem() const;
    QString saveError() const;
    QString footerMessage() const;
    bool footerIsError() const;
    QString saveTitle() const;
    bool canSave() const;
    bool hasConflict() const;
    QString conflictDiskText() const;
    QString conflictOurText() const;
};
