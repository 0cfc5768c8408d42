#pragma once
// The monitor editor's forms of the three HTTP monitor kinds: a body read
// into a few fields, and the body written back from them.

#include "Connectors/DeclaredForms.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

struct HTTPValueForm {
    QString url;
    QString path;
    QString rule;  // "", "above", "below", "equals", "not"
    QString limit; // the rule's number or phrase as typed

    // The empty word (any change), then above, below, equals and not.
    static const QStringList &rules();

    static auto form()
    {
        using F = HTTPValueForm;
        namespace D = DeclaredForms;
        return D::fields(D::word(u"url", &F::url), D::word(u"path", &F::path), D::shown(u"rule", &F::rule),
                         D::shown(u"limit", &F::limit), D::also<F>(&ruleWords));
    }
    // The rule's word: "above:10".
    static QStringList ruleWords(const HTTPValueForm &form);
    static std::optional<HTTPValueForm> read(const QString &query);
    QUENLARK_DECLARED_FORM(HTTPValueForm);
};

struct HTTPItemsForm {
    QString url;
    QString items;
    QString key;
    QString title;

    static auto form()
    {
        using F = HTTPItemsForm;
        namespace D = DeclaredForms;
        return D::fields(D::word(u"url", &F::url), D::word(u"items", &F::items), D::word(u"key", &F::key),
                         D::word(u"title", &F::title));
    }
    // The check's own reading of the body.
    static KeyValueFilters filters(const QString &query);
    QUENLARK_DECLARED_FORM(HTTPItemsForm);
};

struct HTTPPageForm {
    QString url;
    QString check = QStringLiteral("status");
    QString value; // the fine statuses, or the phrase, as typed

    static const QStringList &checks();

    static auto form()
    {
        using F = HTTPPageForm;
        namespace D = DeclaredForms;
        return D::fields(D::word(u"url", &F::url), D::shown(u"check", &F::check), D::shown(u"value", &F::value),
                         D::also<F>(&checkWords));
    }
    // The check's word: "status:200,301", "contains:In+stock".
    static QStringList checkWords(const HTTPPageForm &form);
    static std::optional<HTTPPageForm> read(const QString &query);
    QUENLARK_DECLARED_FORM(HTTPPageForm);
};

static_assert(KeyValueQueryForm<HTTPValueForm>);
static_assert(KeyValueQueryForm<HTTPItemsForm>);
static_assert(KeyValueQueryForm<HTTPPageForm>);
