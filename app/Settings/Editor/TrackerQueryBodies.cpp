// The field forms of the three services whose filter is a document: Linear
// (an issue filter object, inbox categories, project health), Notion (a
// database with an optional JSON filter, edited pages, page comments) and
// Airtable (a table with an optional formula). The option lists travel with
// the fields, so each view needs nothing else.

#include "Settings/Editor/FieldOptions.h"
#include "Settings/Editor/QueryBodies.h"

#include "Services/Airtable/AirtableQueryForms.h"
#include "Services/Linear/LinearProvider.h"
#include "Services/Linear/LinearQueryForms.h"
#include "Services/Notion/NotionQueryForms.h"

using namespace Qt::StringLiterals;

namespace {

using FieldOptions::option;

// A missing key gives an empty set, and a value listed twice is kept once. The order of the list
// is lost, which is why the way back to the view goes through QueryBodies::ordered.
QSet<QString> trackerSet(const QVariantMap &fields, const QString &key)
{
    const QStringList values = fields.value(key).toStringList();
    return QSet<QString>(values.cbegin(), values.cend());
}


QString trackerAssigneeKind(LinearIssueForm::Assignee::Kind kind)
{
    switch (kind) {
    case LinearIssueForm::Assignee::Kind::me:
        return u"me"_s;
    case LinearIssueForm::Assignee::Kind::unassigned:
        return u"unassigned"_s;
    case LinearIssueForm::Assignee::Kind::email:
        return u"email"_s;
    case LinearIssueForm::Assignee::Kind::anyone:
        // Anyone shares the final return, so a kind outside the enum also reads as anyone.
        break;
    }
    return u"anyone"_s;
}

QueryForm linearIssueFields()
{
    // The first function turns a form into the fields of the view, and the second builds a form
    // back from them. The keys must match in both: a key spelled differently in one of them would
    // silently read back as empty.
    return QueryBodies::formOf<LinearIssueForm>(
        [](const LinearIssueForm &f) {
            QStringList priorities;
            QVariantList priorityOptions;
            // The walk goes over the full list and not over the form's own priorities, so the
            // chosen ones come out in menu order. A priority that is not in the full list never
            // reaches the view and is therefore dropped when the fields are read back.
            for (const int priority : LinearIssueForm::allPriorities()) {
                priorityOptions.append(option(QString::number(priority), LinearWords::priority(priority)));
                if (f.priorities.contains(priority))
                    priorities.append(QString::number(priority));
            }
            // The first option has an empty value, the same as an empty createdWithin, so a form
            // without a window shows "Any time".
            QVariantList windowOptions{option(QString(), u"Any time"_s)};
            windowOptions.append(FieldOptions::words(LinearIssueForm::windows(), &LinearWords::window));
            return QVariantMap{
                {u"teams"_s, f.teams},
                {u"openOnly"_s, f.openOnly},
                {u"stateTypes"_s, QueryBodies::ordered(f.stateTypes, LinearIssueForm::allStateTypes())},
                {u"stateTypeOptions"_s, FieldOptions::words(LinearIssueForm::allStateTypes())},
                {u"stateNames"_s, f.stateNames},
                {u"priorities"_s, priorities},
                {u"priorityOptions"_s, priorityOptions},
                {u"assignee"_s, trackerAssigneeKind(f.assignee.kind)},
                {u"assigneeEmail"_s, f.assignee.kind == LinearIssueForm::Assignee::Kind::email ? f.assignee.address
                                                                                                 : QString()},
                {u"labels"_s, f.labels},
                {u"createdWithin"_s, f.createdWithin},
                {u"windowOptions"_s, windowOptions},
                {u"risks"_s, QueryBodies::ordered(f.risks, LinearIssueForm::allRisks())},
                {u"riskOptions"_s, FieldOptions::words(LinearIssueForm::allRisks(), &LinearWords::risk)}};
        },
        [](const QVariantMap &m) {
            // The form starts from its defaults and takes only the chosen values. The option lists
            // that came with the fields are ignored here, since they are built afresh each time a
            // form is turned into fields.
            LinearIssueForm f;
            f.teams = m.value(u"teams"_s).toStringList();
            f.openOnly = m.value(u"openOnly"_s).toBool();
            f.stateTypes = trackerSet(m, u"stateTypes"_s);
            f.stateNames = m.value(u"stateNames"_s).toStringList();
            // Priorities travel as text, so "3" becomes 3 again; text that is not a number would
            // become 0.
            for (const QString &priority : m.value(u"priorities"_s).toStringList())
                f.priorities.insert(priority.toInt());
            // "By email" with no address yet still means anyone.
            const QString kind = m.value(u"assignee"_s).toString();
            // The address is trimmed before the test below, so one made only of spaces counts as
            // no address.
            const QString address = m.value(u"assigneeEmail"_s).toString().trimmed();
            if (kind == u"me"_s)
                f.assignee.kind = LinearIssueForm::Assignee::Kind::me;
            else if (kind == u"unassigned"_s)
                f.assignee.kind = LinearIssueForm::Assignee::Kind::unassigned;
            else if (kind == u"email"_s && !address.isEmpty())
                f.assignee = {LinearIssueForm::Assignee::Kind::email, address};
            f.labels = m.value(u"labels"_s).toStringList();
            f.createdWithin = m.value(u"createdWithin"_s).toString();
            f.risks = trackerSet(m, u"risks"_s);
            return f;
        });
}

// An empty current word adds nothing. A word outside the list goes to the front: with "a" and "b"
// offered and "c" saved, the menu reads "c", "a", "b". The list passed in is copied, so the
// addition lasts for this one menu only.
QVariantList trackerWindowOptions(const QStringList &windows, QString (*label)(const QString &), const QString &current)
{
    QStringList offered = windows;
    // A window word the menu does not offer stays shown until another is picked.
    if (!current.isEmpty() && !offered.contains(current))
        offered.prepend(current);
    return FieldOptions::words(offered, label);
}

} // namespace

namespace QueryBodies {

void registerTrackerBodies(const std::function<void(const QStringList &, QueryBody)> &put)
{
    // The four issue kinds share one body, so a change to its fields or its reading shows in all
    // of them.
    put({u"linear.issues"_s, u"linear.status"_s, u"linear.triage"_s, u"linear.sla"_s},
        {u"LinearFilterFields.qml"_s, linearIssueFields()});
    // The categories do not depend on the query, so they are computed once, at registration, and
    // handed over as fixed options.
    put({u"linear.inbox"_s},
        {u"LinearInboxFields.qml"_s,
         withOptions<LinearInboxForm>(
             {{u"categoryOptions"_s, FieldOptions::words(LinearInboxForm::allCategories(), &LinearWords::camel)}})});
    put({u"linear.project-updates"_s},
        {u"LinearProjectFields.qml"_s,
         withOptions<LinearProjectsForm>(
             {{u"healthOptions"_s, FieldOptions::words(LinearProjectsForm::allHealths(), &LinearWords::camel)}})});

    put({u"notion.rows"_s}, {u"NotionRowsFields.qml"_s, formOf<NotionRowsForm>()});
    // The window menu depends on the word saved in the form, so it is computed from each form by a
    // function and not fixed at registration. The changed records of Airtable below work the same
    // way.
    put({u"notion.edited"_s},
        {u"NotionEditedFields.qml"_s, formOf<NotionEditedForm>([](const NotionEditedForm &f) {
             return QVariantMap{{u"windowOptions"_s, trackerWindowOptions(NotionEditedForm::windows(),
                                                                          &NotionEditedForm::label, f.within)}};
         })});
    // The page limit comes from the form's own constant and travels with the fields, so the view
    // does not need a copy of the number.
    put({u"notion.comments"_s},
        {u"NotionCommentsFields.qml"_s, withOptions<NotionCommentsForm>({{u"maxPages"_s, NotionCommentsForm::maxPages}})});

    put({u"airtable.records"_s}, {u"AirtableRecordsFields.qml"_s, formOf<AirtableRecordsForm>()});
    put({u"airtable.changed"_s},
        {u"AirtableChangesFields.qml"_s, formOf<AirtableChangesForm>([](const AirtableChangesForm &f) {
             return QVariantMap{{u"windowOptions"_s, trackerWindowOptions(AirtableChangesForm::windows(),
                                                                          &AirtableChangesForm::label, f.within)}};
         })});
}

} // namespace QueryBodies
