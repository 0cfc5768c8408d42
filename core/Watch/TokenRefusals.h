#pragma once
// Whether each connector's token was refused at its latest telling check:
// the sign that it expired or was revoked. Built only from check-log records.
// A check that ran clears a refusal, a failure classed as authentication sets
// one, any other failure tells nothing, and an older record never overrides
// a newer verdict, whatever the order records are noted in.

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

struct CheckRecord;
struct Connector;

class TokenRefusals {
public:
    TokenRefusals() = default;
    explicit TokenRefusals(const QList<CheckRecord> &records);

    void note(const CheckRecord &record);
    // Drops the verdicts of the connector's keys (after an edit or removal).
    void forget(const Connector &connector);

    // Key ("provider/connector", or "provider/" for checks on the default
    // connector) to whether its latest verdict is a refusal.
    QMap<QString, bool> verdicts() const;
    bool isRefused(const Connector &connector) const;

    bool operator==(const TokenRefusals &) const = default;

private:
    struct Last {
        bool refused = false;
        QDateTime at;
        bool operator==(const Last &) const = default;
    };

    static QString key(const CheckRecord &record);
    // The name key, then (for a default connector) the provider key.
    static QStringList keys(const Connector &connector);

    QHash<QString, Last> m_last;
};
