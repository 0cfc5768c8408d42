// Stripe: the look-back body of three kinds, the subscriptions and the
// balance forms.

#include "Settings/Editor/ServiceFieldForms.h"

#include "Services/Stripe/StripeMonitors.h"
#include "Services/Stripe/StripeProvider.h"

using namespace Qt::StringLiterals;

namespace {

QVariantMap stripeLookbackFields(const StripeLookbackForm &form)
{
    return QVariantMap{{u"hours"_s, form.hours}};
}

} // namespace

namespace StripeLookbackBody {

QueryBody of(const MonitorKind &kind)
{
    // The id is copied here and captured by value, so both closures stay valid after the kind
    // passed in is gone.
    const QString formKind = kind.id;
    QueryForm form;
    form.read = [formKind](const QString &query) -> std::optional<QVariantMap> {
        const auto read = StripeLookbackForm::fromQuery(formKind, query);
        // A query that the form cannot read gives no fields at all, instead of a form with made-up
        // hours.
        return read ? std::optional<QVariantMap>(stripeLookbackFields(*read)) : std::nullopt;
    };
    form.write = [formKind](const QVariantMap &fields) {
        StripeLookbackForm record = StripeLookbackForm::blank(formKind);
        // A missing field keeps the blank form's hours; a value that is present but is not a
        // number becomes 0.
        record.hours = fields.value(u"hours"_s, record.hours).toLongLong();
        return record.query();
    };
    form.blank = stripeLookbackFields(StripeLookbackForm::blank(formKind));
    return QueryBody{u"StripeLookbackFields.qml"_s, form};
}

} // namespace StripeLookbackBody

namespace QueryBodies {

void registerStripeBodies(const PutBody &put)
{
    // The three kinds share one view but each gets its own body, because the closures inside are
    // tied to a single kind id. The list holds addresses, so no kind is copied.
    for (const MonitorKind *kind : {&StripeProvider::disputes(), &StripeProvider::failedPayments(), &StripeProvider::payouts()})
        put({kind->id}, StripeLookbackBody::of(*kind));
    put({StripeProvider::subscriptions().id}, {u"StripeSubscriptionsFields.qml"_s, formOf<StripeSubscriptionsForm>()});
    put({StripeProvider::balance().id}, {u"StripeBalanceFields.qml"_s, formOf<StripeBalanceForm>()});
}

} // namespace QueryBodies
