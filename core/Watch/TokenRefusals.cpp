/*
 * Keeps the newest telling check of each key in m_last and answers from it. note files a record
 * under one key, while isRefused looks under each key the connector answers to and lets the newer
 * entry decide.
 */
#include "Watch/TokenRefusals.h"

#include "Connectors/Connectors.h"
#include "Watch/CheckLog.h"

TokenRefusals::TokenRefusals(const QList<CheckRecord> &records)
{
    for (const CheckRecord &record : records)
        note(record);
}

QString TokenRefusals::key(const CheckRecord &record)
{
    return record.provider + u'/' + record.connector.value_or(QString());
}

QStringList TokenRefusals::keys(const Connector &connector)
{
    QStringList out{connector.provider + u'/' + connector.name};
    // Records that name no connector are filed under the provider with an empty name, so a default
    // connector answers for those as well.
    if (connector.isDefault)
        out.append(connector.provider + u'/');
    return out;
}

void TokenRefusals::note(const CheckRecord &record)
{
    const bool isAuth = record.error == CheckRecord::ErrorCategory::auth;
    if (CheckRecord::isError(record.outcome) && !isAuth)
        return;
    const QString k = key(record);
    const auto it = m_last.constFind(k);
    // Only a strictly later stored time wins, so a record with an equal start time replaces the
    // entry.
    if (it != m_last.constEnd() && it->at > record.startedAt)
        return;
    m_last.insert(k, Last{isAuth, record.startedAt});
}

void TokenRefusals::forget(const Connector &connector)
{
    for (const QString &k : keys(connector))
        m_last.remove(k);
}

QMap<QString, bool> TokenRefusals::verdicts() const
{
    QMap<QString, bool> out;
    for (auto it = m_last.cbegin(); it != m_last.cend(); ++it)
        out.insert(it.key(), it->refused);
    return out;
}

bool TokenRefusals::isRefused(const Connector &connector) const
{
    const Last *newest = nullptr;
    for (const QString &k : keys(connector)) {
        const auto it = m_last.constFind(k);
        if (it == m_last.constEnd())
            continue;
        // On equal times the earlier key (the connector's own name) wins.
        if (!newest || it->at > newest->at)
            newest = &*it;
    }
    // A connector with no entry counts as not refused.
    return newest && newest->refused;
}
