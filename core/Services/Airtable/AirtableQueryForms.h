#pragma once
// The forms the editor shows for Airtable queries: base, table and view
// with a formula, and the same with a window for recent changes. Each reads
// with the monitor's own reading of its kind.

#include "Connectors/DeclaredForms.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

struct AirtableRecordsForm {
    QString base;
    QString table;
    QString view;
    QString formula;

    static auto form()
    {
        using F = AirtableRecordsForm;
        return DeclaredForms::fields(DeclaredForms::word(u"base", &F::base), DeclaredForms::word(u"table", &F::table),
                                     DeclaredForms::word(u"view", &F::view),
                                     DeclaredForms::below(u"formula", &F::formula));
    }
    static AirtableRecordsForm read(const QString &text);
    QUENLARK_DECLARED_FORM(AirtableRecordsForm);
};

struct AirtableChangesForm {
    QString base;
    QString table;
    QString view;
    QString formula;
    QString within = defaultWindow();

    static auto form()
    {
        using F = AirtableChangesForm;
        return DeclaredForms::fields(DeclaredForms::word(u"base", &F::base), DeclaredForms::word(u"table", &F::table),
                                     DeclaredForms::word(u"view", &F::view),
                                     DeclaredForms::wordUnlessDefault(u"within", &F::within),
                                     DeclaredForms::below(u"formula", &F::formula));
    }
    static const QStringList &windows();
    static QString defaultWindow() { return QStringLiteral("24h"); }
    // "1 hour", "7 days".
    static QString label(const QString &window);
    static AirtableChangesForm read(const QString &text);
    QUENLARK_DECLARED_FORM(AirtableChangesForm);
};
