#pragma once
// Tokens that stop working on a known day. A connector may carry that day
// ("yyyy-MM-dd", in the user's time zone); the application reminds the user a
// week ahead, a day ahead and once the day has come, each at most once per
// expiry day.

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>

struct StoredConnector;

namespace TokenExpiry {

// The key of the expiry day among a connector form's values.
inline QString key() { return QStringLiteral("expires"); }

// The expiry day typed into a form, trimmed; nothing when missing or blank.
// Throws LocalConnectorError::invalidExpiry when it is not a day. The day is
// read in the user's current time zone.
std::optional<QString> dayIn(const QMap<QString, QString> &values);

// The instant the day begins in the zone; nothing when the text is not a day.
std::optional<QDateTime> date(const QString &day, const QTimeZone &timeZone);

// The "yyyy-MM-dd" text of the day the instant falls on in the zone.
QString dayOf(const QDateTime &instant, const QTimeZone &timeZone);

// Whole calendar days from today to the day: 0 on the day, negative after.
std::optional<qint64> daysLeft(const QString &day, const QDateTime &now, const QTimeZone &timeZone);

} // namespace TokenExpiry

struct TokenReminder {
    enum class Stage { week, day, expired };

    QString provider;
    QString connector;
    // The expiry day exactly as stored.
    QString expires;
    qint64 daysLeft = 0;

    // How many days ahead a connector becomes due.
    static constexpr qint64 lead = 7;

    // "github/work", the same text as the connector's secret account.
    QString id() const { return provider + u'/' + connector; }
    Stage stage() const;

    static QString stageRawValue(Stage stage);
    static std::optional<Stage> stageFromRawValue(QStringView text);

    // The reminders of the connectors whose tokens are due, in their order.
    static QList<TokenReminder> due(const QList<StoredConnector> &connectors, const QDateTime &now,
                                    const QTimeZone &timeZone);
    // The reminders the record does not hold at their current day and stage.
    static QList<TokenReminder> unraised(const QList<TokenReminder> &reminders,
                                         const QMap<QString, QString> &raised);
    // What to remember of raised reminders: id to "<expires> <stage>".
    static QMap<QString, QString> record(const QList<TokenReminder> &reminders);

    // "Expires Mon 5 Oct, in 5 days", "Expires tomorrow, Mon 5 Oct",
    // "Expired on Mon 5 Oct".
    QString text(const QTimeZone &timeZone) const;

    bool operator==(const TokenReminder &) const = default;
};
