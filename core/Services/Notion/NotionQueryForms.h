#pragma once
// The forms the editor shows for Notion queries: a database and a people
// property with an optional JSON filter, the same with a window and a switch
// for recent edits, and a list of pages for open comments. Each reads with
// the monitor's own reading of its kind.

#include "Connectors/DeclaredForms.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

struct NotionRowsForm {
    QString source;
    QString person;
    QString filter;

    static auto form()
    {
        using F = NotionRowsForm;
        return DeclaredForms::fields(DeclaredForms::word(u"source", &F::source),
                                     DeclaredForms::word(u"person", &F::person),
                                     DeclaredForms::below(u"filter", &F::filter));
    }
    static NotionRowsForm read(const QString &text);
    QUENLARK_DECLARED_FORM(NotionRowsForm);
};

struct NotionEditedForm {
    QString source;
    QString person;
    QString filter;
    QString within = defaultWindow();
    bool othersOnly = false;

    static auto form()
    {
        using F = NotionEditedForm;
        return DeclaredForms::fields(DeclaredForms::word(u"source", &F::source),
                                     DeclaredForms::word(u"person", &F::person),
                                     DeclaredForms::wordUnlessDefault(u"within", &F::within),
                                     DeclaredForms::flagWhenOn(u"othersOnly", u"by:others", &F::othersOnly),
                                     DeclaredForms::below(u"filter", &F::filter));
    }
    static const QStringList &windows();
    static QString defaultWindow() { return QStringLiteral("24h"); }
    // "1 hour", "7 days".
    static QString label(const QString &window);
    static NotionEditedForm read(const QString &text);
    QUENLARK_DECLARED_FORM(NotionEditedForm);
};

struct NotionCommentsForm {
    QStringList pages;
    bool othersOnly = false;

    static constexpr int maxPages = 10;
    static auto form()
    {
        using F = NotionCommentsForm;
        return DeclaredForms::fields(DeclaredForms::words(u"pages", u"page", &F::pages),
                                     DeclaredForms::flagWhenOn(u"othersOnly", u"by:others", &F::othersOnly));
    }
    static NotionCommentsForm read(const QString &text);
    QUENLARK_DECLARED_FORM(NotionCommentsForm);
};
