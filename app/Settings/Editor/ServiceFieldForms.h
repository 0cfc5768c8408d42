#pragma once
// The field forms of Stripe, Supabase, dbt Cloud, Datadog, New Relic and
// Langfuse, one file per service (StripeFieldForms.cpp, ...), registered
// beside the other services' forms.

#include "Settings/Editor/QueryBodies.h"

#include "Connectors/Connectors.h"

#include <QtCore/QSet>

namespace QueryBodies {

using PutBody = std::function<void(const QStringList &, QueryBody)>;

void registerServiceFieldForms(const PutBody &put);

void registerStripeBodies(const PutBody &put);
void registerSupabaseBodies(const PutBody &put);
void registerDbtCloudBodies(const PutBody &put);
void registerDatadogBodies(const PutBody &put);
void registerNewRelicBodies(const PutBody &put);
void registerLangfuseBodies(const PutBody &put);

} // namespace QueryBodies

// How the forms' sets and lists travel in the fields the views bind.
namespace ServiceFieldValues {

// A set in the order of its allowed words.
inline QStringList ordered(const QSet<QString> &chosen, const QStringList &allowed)
{
    QStringList ordered;
    for (const QString &each : allowed)
        if (chosen.contains(each))
            ordered.append(each);
    return ordered;
}

inline QSet<QString> set(const QVariantMap &fields, const QString &key)
{
    const QStringList values = fields.value(key).toStringList();
    return QSet<QString>(values.cbegin(), values.cend());
}

inline QStringList list(const QVariantMap &fields, const QString &key)
{
    return fields.value(key).toStringList();
}

inline QString text(const QVariantMap &fields, const QString &key, const QString &fallback)
{
    return fields.value(key, fallback).toString();
}

} // namespace ServiceFieldValues

// The look-back body of Stripe's disputes, failed-payments and payouts
// kinds: the look-back stays in the query text, read and written by the
// look-back form of the kind compared: disputes, else payouts, else failed
// payments.
namespace StripeLookbackBody {
QueryBody of(const MonitorKind &kind);
} // namespace StripeLookbackBody
