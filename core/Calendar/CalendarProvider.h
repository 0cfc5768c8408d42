#pragma once
// The "calendar" connector: this computer's calendar folder, or one
// iCalendar feed over https. Two monitor kinds: the next meetings with a
// warning before each, and events added, moved or cancelled.

#include "Calendar/CalendarQuery.h"
#include "Calendar/CalendarSources.h"
#include "Connectors/Choices.h"
#include "Connectors/ItemDetailing.h"
#include "Connectors/Items.h"
#include "Connectors/LocallyStoredProviders.h"

#include <QtCore/QTimeZone>

#include <functional>
#include <memory>

class HTTPFetching;

class CalendarProvider final : public LocallyStoredProvider, public ChangeAnnouncing, public ChoiceListing, public ItemDetailing {
public:
    using Clock = std::function<QDateTime()>;

    CalendarProvider(LocalConnectorStore store, std::shared_ptr<CalendarSources> sources, std::shared_ptr<HTTPFetching> http,
                     Clock now = [] { return QDateTime::currentDateTimeUtc(); },
                     QTimeZone timeZone = QTimeZone::systemTimeZone());

    static MonitorKind meetings();
    static MonitorKind changes();
    static qint64 defaultHorizon(const QString &kind);
    // "15m", "15", "2h" as minutes.
    static std::optional<qint64> minutes(const QString &text);

    // The calendar source of a saved connector.
    std::shared_ptr<CalendarSource> source(const StoredConnector &connector) const;

    QString id() const override { return QStringLiteral("calendar"); }
    QString name() const override { return QStringLiteral("Calendar"); }
    QString queryLanguage() const override { return QStringLiteral("Calendar filters"); }
    QList<MonitorKind> monitorKinds() const override { return {meetings(), changes()}; }
    QList<ConnectorField> fields() const override;
    QList<Connector> connectors() const override;
    QString suggestedName(const FormValues &values) const override;
    std::optional<QString> problemAdding(const FormValues &values) const override;
    void add(const FormValues &values) const override;
    ConnectorIdentity test(const FormValues &values) const override;
    QueryAnswer run(const WatchDefinition &definition, const QString &queryTag) const override;
    QList<ItemDetailFact> context(const WatchDefinition &definition) const override;
    std::optional<QString> queryProblem(const QString &kind, const QString &query) const override;

    LocalConnectorStore store() const override { return m_store; }
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;

    QString changeNotification() const override;
    QList<Choice> choices(const ChoiceList &list, const std::optional<QString> &connector) const override;

    // ItemDetailing (the item of an event row)
    QString openTitle() const override { return QStringLiteral("Open calendar folder"); }
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind, const std::optional<QString> &connector) const override;

private:
    // The folder of a connector of this computer's calendars, as an address to open.
    std::optional<QUrl> folderAddress(const std::optional<StoredConnector> &connector) const;
    std::shared_ptr<CalendarSource> feedSource(const QUrl &address, const QString &calendarID, double refresh) const;

    LocalConnectorStore m_store;
    std::shared_ptr<CalendarSources> m_sources;
    std::shared_ptr<HTTPFetching> m_http;
    Clock m_now;
    QTimeZone m_timeZone;
};
