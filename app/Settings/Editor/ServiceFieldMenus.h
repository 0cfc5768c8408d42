#pragma once
// The menus and chip lists of the Stripe, Supabase, dbt Cloud, Datadog,
// New Relic and Langfuse field forms. The words come from the connectors'
// own lists; this file only labels and orders them. QML reads them through
// the `ServiceMenus` singleton; each option is { value, label }.

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

namespace ServiceMenuRules {

// "1 hour", "12 hours", "24 hours", "2 days", "36 hours".
QString stripeSpanLabel(qint64 hours);
// The Stripe lookback menu: the fixed spans with the current one, once,
// ascending by size.
QVariantList stripeLookbacks(qint64 current);
// "45 min", "1 h", "90 min", "24 h".
QString dbtCloudThresholdLabel(qint64 minutes);
// The dbt Cloud "Longer than" menu: the presets with the current value,
// once, ascending.
QVariantList dbtCloudThresholds(qint64 current);
// A connector's fixed word list by name ("supabase.services",
// "datadog.severities", ...); empty for a name no form has.
QStringList words(const QString &name);
// A fixed menu by name ("langfuse.windows", "dbtcloud.lookbacks", ...);
// empty for a name no form has.
QVariantList options(const QString &name);
// A chip's title by its list's rule: Datadog's "No data", the severities
// upper-cased, Langfuse's "API"; otherwise the word made readable.
QString chipTitle(const QString &list, const QString &word);

} // namespace ServiceMenuRules

class ServiceMenus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QVariantList stripeLookbacks(qint64 current) const { return ServiceMenuRules::stripeLookbacks(current); }
    Q_INVOKABLE QVariantList dbtCloudThresholds(qint64 current) const
    {
        return ServiceMenuRules::dbtCloudThresholds(current);
    }
    Q_INVOKABLE QStringList words(const QString &name) const { return ServiceMenuRules::words(name); }
    Q_INVOKABLE QVariantList options(const QString &name) const { return ServiceMenuRules::options(name); }
    Q_INVOKABLE QString chipTitle(const QString &list, const QString &word) const
    {
        return ServiceMenuRules::chipTitle(list, word);
    }
};
