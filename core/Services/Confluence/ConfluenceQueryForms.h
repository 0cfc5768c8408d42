#pragma once
// The key:value queries of the Confluence mentions and tasks monitors: read
// into typed fields (refusing what cannot run with ConfluenceError::invalid),
// and written back as query text.

#include "Connectors/KeyValueFilters.h"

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
    static std::optional<ConfluenceMentionsForm> fromQuery(const QString &text);
    QString query() const;
    // The look-back in days (7 when unreadable).
    int days() const;
    // "1 day", "14 days".
    static QString label(const QString &window);
    bool operator==(const ConfluenceMentionsForm &) const = default;
};

struct ConfluenceTasksForm {
    QStringList spaces;
    QString status = defaultStatus();
    QString dueWithin;

    static const QStringList &statuses();
    static QString defaultStatus() { return QStringLiteral("open"); }
    static const QStringList &dueWindows();

    static ConfluenceTasksForm parse(const QString &text);
    static std::optional<ConfluenceTasksForm> fromQuery(const QString &text);
    QString query() const;
    std::optional<int> dueDays() const;
    bool operator==(const ConfluenceTasksForm &) const = default;
};
