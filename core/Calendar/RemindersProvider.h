#pragma once
// The "reminders" connector over this computer's to-do folder: reminders due
// soon or overdue, and new reminders. The query ("lead:15m horizon:1d
// list:all priority:medium"), the rows and the provider.

#include "Calendar/CalendarSources.h"
#include "Calendar/Reminders.h"
#include "Connectors/Choices.h"
#include "Connectors/DeclaredForms.h"
#include "Connectors/ItemDetailing.h"
#include "Connectors/Items.h"
#include "Connectors/LocallyStoredProviders.h"

#include <QtCore/QTimeZone>

#include <functional>

struct RemindersQuery {
    std::optional<qint64> lead;
    std::optional<qint64> horizonHours;
    QStringList lists;
    std::optional<ReminderPriority> priority;

    static constexpr qint64 defaultLead = 15;
    static constexpr qint64 defaultHorizon = 24;

    // The editor shows the priority by its name ("high"), none as blank.
    static auto form()
    {
        using F = RemindersQuery;
        namespace D = DeclaredForms;
        return D::fields(D::written(u"lead", &F::lead, &leadWords),
                         D::written(u"horizon", &F::horizonHours, &horizonWords),
                         D::written(u"lists", &F::lists, &listWords),
                         D::edited(D::written(u"priority", &F::priority, &priorityWords), &priorityName, &priorityNamed));
    }
    // "lead:2h" in whole hours, else "lead:90m".
    static QStringList leadWords(const std::optional<qint64> &minutes);
    // "horizon:2d" in whole days, else "horizon:12h".
    static QStringList horizonWords(const std::optional<qint64> &hours);
    // "list:<name>" each without white space; "list:all" when none.
    static QStringList listWords(const QStringList &lists);
    static QStringList priorityWords(const std::optional<ReminderPriority> &priority);
    static QVariant priorityName(const std::optional<ReminderPriority> &priority);
    static std::optional<ReminderPriority> priorityNamed(const QVariant &name);

    // Throws RemindersError::invalid.
    static RemindersQuery parse(const QString &text);
    static RemindersQuery read(const QString &text) { return parse(text); }
    QUENLARK_DECLARED_FORM(RemindersQuery);
    // Whether a reminder's priority passes the query's lowest level.
    bool passes(const Reminder &reminder) const;
};

enum class RemindersMonitor { due, added };

namespace RemindersMonitors {
std::optional<RemindersMonitor> fromKind(const QString &kind);
// Parses the query and applies the kind's own rule; throws RemindersError.
RemindersQuery query(RemindersMonitor monitor, const QString &text);
} // namespace RemindersMonitors

namespace ReminderRows {
struct Answer {
    ResultSet result;
    QStringList warnings;
    std::optional<QDateTime> nextChange;
};
const QList<ResultColumn> &columns();
Answer due(const QList<Reminder> &reminders, const RemindersQuery &query, const QDateTime &now, const QTimeZone &timeZone);
Answer added(const QList<Reminder> &reminders);
} // namespace ReminderRows

class RemindersProvider final : public LocallyStoredProvider, public ChangeAnnouncing, public ChoiceListing, public ItemDetailing {
public:
    using Clock = std::function<QDateTime()>;

    RemindersProvider(LocalConnectorStore store, std::shared_ptr<MacSources> sources,
                      Clock now = [] { return QDateTime::currentDateTimeUtc(); },
                      QTimeZone timeZone = QTimeZone::systemTimeZone());

    static MonitorKind due();
    static MonitorKind added();

    // The to-do folder of a saved connector.
    std::shared_ptr<ReminderSource> source(const StoredConnector &connector) const;

    QString id() const override { return QStringLiteral("reminders"); }
    QString name() const override { return QStringLiteral("Reminders"); }
    QString queryLanguage() const override { return QStringLiteral("Reminders filters"); }
    QList<MonitorKind> monitorKinds() const override { return {due(), added()}; }
    QList<ConnectorField> fields() const override;
    QList<Connector> connectors() const override;
    QString suggestedName(const FormValues &) const override { return QStringLiteral("reminders"); }
    std::optional<QString> problemAdding(const FormValues &values) const override;
    ConnectorIdentity test(const FormValues &values) const override;
    QueryAnswer run(const WatchDefinition &definition, const QString &queryTag) const override;
    QList<ItemDetailFact> context(const WatchDefinition &definition) const override;
    std::optional<QString> queryProblem(const QString &kind, const QString &query) const override;

    LocalConnectorStore store() const override { return m_store; }
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;

    QString changeNotification() const override;
    QList<Choice> choices(const ChoiceList &list, const std::optional<QString> &connector) const override;

    // ItemDetailing (the item of a reminder row)
    QString openTitle() const override { return QStringLiteral("Open reminders folder"); }
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind, const std::optional<QString> &connector) const override;

private:
    std::optional<QUrl> folderAddress(const std::optional<StoredConnector> &connector) const;
    LocalConnectorStore m_store;
    std::shared_ptr<MacSources> m_sources;
    Clock m_now;
    QTimeZone m_timeZone;
};
