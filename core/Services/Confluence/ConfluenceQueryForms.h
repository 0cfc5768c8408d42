#pragma once
// The key:value queries of the Confluence mentions and tasks monitors: read
// into typed fields (refusing what cannot run with ConfluenceError::invalid),
// and written back as query text.

#include "Connectors/DeclaredForms.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace ConfluenceQueryWords {
// The "space" values in order; the first that is no space key is refused.
QStringList spaceKeys(const KeyValueFilters &filters);
// The key's first value lower-cased, one of `allowed`; nothing when not given.
std::optional<QString> choice(const KeyValueFilters &filters, const QString &key, const QStringList &allowed);
} // namespace ConfluenceQueryWords

struct ConfluenceMentionsForm {
    QStringList spaces;
    QString within = defaultLookback();

    static const QStringList &lookbacks();
    static QString defaultLookback() { return QStringLiteral("7d"); }

    // The form, or ConfluenceError::invalid with the first problem.
    static ConfluenceMentionsForm parse(const QString &text);
    static ConfluenceMentionsForm read(const QString &text) { return parse(text); }
    static auto form()
    {
        using F = ConfluenceMentionsForm;
        return DeclaredForms::fields(DeclaredForms::words(u"spaces", u"space", &F::spaces),
                                     DeclaredForms::word(u"within", &F::within));
    }
    QUENLARK_DECLARED_FORM(ConfluenceMentionsForm);
    // The look-back in days (7 when unreadable).
    int days() const;
    // "1 day", "14 days".
    static QString label(const QString &window);
};

struct ConfluenceTasksForm {
    QStringList spaces;
    QString status = defaultStatus();
    QString dueWithin;

    static const QStringList &statuses();
    static QString defaultStatus() { return QStringLiteral("open"); }
    static const QStringList &dueWindows();

    static ConfluenceTasksForm parse(const QString &text);
    static ConfluenceTasksForm read(const QString &text) { return parse(text); }
    static auto form()
    {
        using F = ConfluenceTasksForm;
        namespace D = DeclaredForms;
        return D::fields(D::words(u"spaces", u"space", &F::spaces), D::word(u"status", &F::status),
                         D::word(u"dueWithin", u"due-within", &F::dueWithin));
    }
    std::optional<int> dueDays() const;
    QUENLARK_DECLARED_FORM(ConfluenceTasksForm);
};
