#pragma once
// Which query body the editor shows for a monitor kind: a registry from kind
// id to a body (the QML field view and the form that reads and writes the
// query text). A kind no row names gets the plain text body; the SQL and
// rule bodies are chosen by the query style before this table is asked.
// Each service adds its rows in one line, in registerBuiltIn().

#include "Connectors/DeclaredForms.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <functional>
#include <optional>

struct QueryForm {
    // The form's fields read from a query; nothing when the form cannot show it.
    std::function<std::optional<QVariantMap>(const QString &query)> read;
    // The query the form writes for the fields.
    std::function<QString(const QVariantMap &fields)> write;
    // The fields of a blank form.
    QVariantMap blank;
};

struct QueryBody {
    QString fields;  // the field view's QML file, "LocalDevDownFields.qml"
    QueryForm form;
};

namespace QueryBodies {

// Adds (or replaces) the body of these kinds.
void add(const QStringList &kinds, QueryBody body);
// The key:value body of a kind, or nothing for the plain text body.
std::optional<QueryBody> find(const QString &kind);
// Every kind with a registered body.
QStringList kinds();

// A set's members in the order of its allowed words, as a view shows a set.
inline QStringList ordered(const QSet<QString> &chosen, const QStringList &allowed)
{
    QStringList list;
    for (const QString &each : allowed)
        if (chosen.contains(each))
            list.append(each);
    return list;
}

// A form over a core form record, given how its fields map to values (and
// how a kind reads its text, when not as the record does).
template <KeyValueQueryForm F>
QueryForm formOf(std::function<QVariantMap(const F &)> toFields, std::function<F(const QVariantMap &)> fromFields,
                 std::function<std::optional<F>(const QString &)> reading = &F::fromQuery)
{
    QueryForm made;
    made.read = [toFields, reading](const QString &query) -> std::optional<QVariantMap> {
        const std::optional<F> form = reading(query);
        if (!form)
            return std::nullopt;
        return toFields(*form);
    };
    made.write = [fromFields](const QVariantMap &fields) { return QString(fromFields(fields).query()); };
    made.blank = toFields(F());
    return made;
}

// The form of a declared form record: the editor's fields are its declared fields.
template <DeclaredForms::Declared F>
QueryForm formOf()
{
    return formOf<F>(&DeclaredForms::editorFields<F>, &DeclaredForms::fromEditorFields<F>);
}

// A declared form's fields with what the view binds beside them (a menu's
// options for the form shown), which nothing reads back.
template <DeclaredForms::Declared F>
std::function<QVariantMap(const F &)> fieldsShown(std::function<QVariantMap(const F &)> shown)
{
    return [shown](const F &form) {
        QVariantMap fields = DeclaredForms::editorFields(form);
        fields.insert(shown(form));
        return fields;
    };
}

// A declared form with what the view binds beside the record.
template <DeclaredForms::Declared F>
QueryForm formOf(std::function<QVariantMap(const F &)> shown)
{
    return formOf<F>(fieldsShown<F>(shown), &DeclaredForms::fromEditorFields<F>);
}

// The same for a kind that reads the text its own way: `read` is the kind's
// reading, which throws (a QuenlarkError) where the kind refuses the text.
template <DeclaredForms::Declared F>
QueryForm formReadBy(std::function<F(const QString &)> read, std::function<QVariantMap(const F &)> shown)
{
    return formOf<F>(fieldsShown<F>(shown), &DeclaredForms::fromEditorFields<F>,
                     [read](const QString &query) -> std::optional<F> {
                         try {
                             return read(query);
                         } catch (const QuenlarkError &) {
                             return std::nullopt;
                         }
                     });
}

// The same, with fixed view data (option lists, a limit).
template <DeclaredForms::Declared F>
QueryForm withOptions(const QVariantMap &options)
{
    return formOf<F>([options](const F &) { return options; });
}

// The field forms of the hosted services and the local sources, registered
// beside the built-in ones (ServiceQueryBodies.cpp).
void registerServiceBodies(const std::function<void(const QStringList &, QueryBody)> &put);
// Linear, Notion and Airtable (TrackerQueryBodies.cpp).
void registerTrackerBodies(const std::function<void(const QStringList &, QueryBody)> &put);
// The REST and health kinds of the SQL-over-HTTPS services (Databricks, ClickHouse).
void registerSQLServiceBodies(const std::function<void(const QStringList &, QueryBody)> &put);

} // namespace QueryBodies
