#pragma once
// The option lists and labels of the services' field forms, worked out here
// so the views only lay them out. QML reads them through the
// `FieldFormLists` singleton; each option is { value, label }.

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace FieldFormRules {

// The value of the status-page menu's "Another status page…" entry: no page
// id or address can equal it.
QString otherStatusPage();
// Every option of the status-page menu, in order.
QVariantList statusPageOptions();
// What the status-page menu shows for a page and the picker's typing state.
QString statusPageShown(const QString &page, bool typing);
// Whether the address row is shown.
bool statusPageTyped(const QString &page, bool typing);
// "Minor and worse" for "minor".
QString andWorse(const QString &level);
// The menu's options for a length: the current word first when the list
// lacks it, each labelled by `label`.
QVariantList lengthOptions(const QStringList &choices, const QString &current,
                           QString (*label)(const QString &));
// A fixed option list of a form, by name ("shortcut.state.within",
// "pagerduty.urgency", ...); empty for a name no form has.
QVariantList named(const QString &name);
// A length menu by name: the current word (the fallback while empty) first
// when the list lacks it.
QVariantList namedLengths(const QString &name, const QString &current, const QString &fallback);
// The comment windows of Asana: the fixed hour counts with the current one,
// ascending, "1 hour" … "24 hours", "2 days".
QVariantList asanaHours(int current);
// The calendar horizon typed in the kind's unit (1 hour or 24 hours) as
// hours; nothing when the text is no whole number or the hours would not
// fit a 64-bit number.
std::optional<qint64> calendarHorizonHours(const QString &typed, qint64 unit);
// Under the horizon field: what the largest horizon is, once the typed
// number passes it; empty otherwise.
QString calendarHorizonNote(const QString &typed, const QString &kind);
// "All-day" for all-day; the leave-out chips by their query flags.
QVariantList calendarLeaveOuts();
// Cloudflare's "At least" and "Within" menus, the current value among them.
QVariantList cloudflareErrors(qint64 current);
QVariantList cloudflareWindows(qint64 current);
// "P1" for "p1"; "Acknowledged" for "acknowledged".
QString humanised(const QString &word);

} // namespace FieldFormRules

class FieldFormLists : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString otherStatusPage() const { return FieldFormRules::otherStatusPage(); }
    Q_INVOKABLE QVariantList statusPageOptions() const { return FieldFormRules::statusPageOptions(); }
    Q_INVOKABLE QString statusPageShown(const QString &page, bool typing) const
    {
        return FieldFormRules::statusPageShown(page, typing);
    }
    Q_INVOKABLE bool statusPageTyped(const QString &page, bool typing) const
    {
        return FieldFormRules::statusPageTyped(page, typing);
    }
    Q_INVOKABLE QVariantList options(const QString &name) const { return FieldFormRules::named(name); }
    Q_INVOKABLE QVariantList lengths(const QString &name, const QString &current, const QString &fallback) const
    {
        return FieldFormRules::namedLengths(name, current, fallback);
    }
    Q_INVOKABLE QVariantList asanaHours(int current) const { return FieldFormRules::asanaHours(current); }
    Q_INVOKABLE QString calendarHorizonNote(const QString &typed, const QString &kind) const
    {
        return FieldFormRules::calendarHorizonNote(typed, kind);
    }
    Q_INVOKABLE QVariantList calendarLeaveOuts() const { return FieldFormRules::calendarLeaveOuts(); }
    Q_INVOKABLE QVariantList cloudflareErrors(qint64 current) const { return FieldFormRules::cloudflareErrors(current); }
    Q_INVOKABLE QVariantList cloudflareWindows(qint64 current) const { return FieldFormRules::cloudflareWindows(current); }
    Q_INVOKABLE QVariantList statusPageImpactOptions() const;
    Q_INVOKABLE QVariantList statusPageLevelOptions() const;
};
