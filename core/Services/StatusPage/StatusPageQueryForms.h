/*
 * Declares one editable form per status-page kind, as a plain struct whose form() ties its members
 * to query words. The static read() goes from query text to the struct, and the declared fields
 * describe the way back. The assertions at the end check each struct against KeyValueQueryForm at
 * compile time.
 */
#pragma once
// The forms of the three status-page kinds: read with the check's own
// parser (the page itself is the check's to judge) and written back with
// no default word.

#include "Connectors/DeclaredForms.h"

#include <QtCore/QStringList>

// The read function fills the members by position, so their order here must match its braces:
// page, impact, updates.
struct StatusPageIncidentsForm {
    QString page;
    QString impact;
    // On by default, matching a query without the flag: "-updates" stands for the off state only.
    bool updates = true;

    static const QStringList &levels();
    static auto form()
    {
        using F = StatusPageIncidentsForm;
        return DeclaredForms::fields(DeclaredForms::word(u"page", &F::page), DeclaredForms::word(u"impact", &F::impact),
                                     DeclaredForms::flagWhenOff(u"updates", u"-updates", &F::updates));
    }
    static StatusPageIncidentsForm read(const QString &query);
    QUENLARK_DECLARED_FORM(StatusPageIncidentsForm);
};

struct StatusPageComponentsForm {
    QString page;
    // Empty means no component was singled out.
    QStringList components;
    bool maintenance = true;

    static auto form()
    {
        using F = StatusPageComponentsForm;
        return DeclaredForms::fields(DeclaredForms::word(u"page", &F::page),
                                     DeclaredForms::words(u"components", u"component", &F::components),
                                     DeclaredForms::flagWhenOff(u"maintenance", u"-maintenance", &F::maintenance));
    }
    static StatusPageComponentsForm read(const QString &query);
    QUENLARK_DECLARED_FORM(StatusPageComponentsForm);
};

struct StatusPageStatusForm {
    QString page;
    // Stays empty when the query gives no level, so the form does not present a default as the
    // user's choice.
    QString level;

    static const QStringList &levels();
    static auto form()
    {
        using F = StatusPageStatusForm;
        return DeclaredForms::fields(DeclaredForms::word(u"page", &F::page), DeclaredForms::word(u"level", &F::level));
    }
    static StatusPageStatusForm read(const QString &query);
    QUENLARK_DECLARED_FORM(StatusPageStatusForm);
};

// A form that stops meeting the requirements fails here, next to its declaration, and not where it
// is used.
static_assert(KeyValueQueryForm<StatusPageIncidentsForm>);
static_assert(KeyValueQueryForm<StatusPageComponentsForm>);
static_assert(KeyValueQueryForm<StatusPageStatusForm>);
