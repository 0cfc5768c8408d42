#pragma once
// The editor records of "shortcut.state" and "shortcut.iteration" (the story
// search is typed as text), read with the monitors' own parsers.

#include "Connectors/DeclaredForms.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

struct ShortcutStateForm {
    QString state;
    QString within = defaultWindow();

    static const QStringList &windows();
    static QString defaultWindow() { return QStringLiteral("7d"); }
    // "1 day", "14 days".
    static QString label(const QString &window);

    static auto form()
    {
        using F = ShortcutStateForm;
        return DeclaredForms::fields(DeclaredForms::word(u"state", &F::state),
                                     DeclaredForms::wordUnlessDefault(u"within", u"within", &F::within));
    }
    static ShortcutStateForm read(const QString &query);
    QUENLARK_DECLARED_FORM(ShortcutStateForm);
};

struct ShortcutIterationForm {
    QString within = defaultWindow();

    static const QStringList &windows();
    static QString defaultWindow() { return QStringLiteral("3d"); }
    static QString label(const QString &window);

    static auto form() { return DeclaredForms::fields(DeclaredForms::word(u"within", &ShortcutIterationForm::within)); }
    static ShortcutIterationForm read(const QString &query);
    QUENLARK_DECLARED_FORM(ShortcutIterationForm);
};
