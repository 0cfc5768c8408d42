#pragma once
// What changed between two versions of a Confluence page, in words: the
// storage HTML cut into text blocks, the blocks aligned with the fewest
// removals and insertions, and replaced blocks compared word by word.
//
// The alignment runs in space linear in the two lists (the middle-snake
// refinement of the O(ND) difference algorithm) and gives up beyond
// `editCap` edits: the diff is then not available rather than slow.

#include <QtCore/QByteArrayView>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimeZone>

#include <optional>
#include <utility>
#include <variant>
#include <vector>

class ConfluenceVersionDiff {
public:
    struct Changed {
        QString from, to;
        bool operator==(const Changed &) const = default;
    };
    struct Added {
        QString text;
        bool operator==(const Added &) const = default;
    };
    struct Removed {
        QString text;
        bool operator==(const Removed &) const = default;
    };
    using Change = std::variant<Changed, Added, Removed>;

    // More edits than this between two versions (blocks or words) are not compared.
    static constexpr qsizetype editCap = 4000;

    ConfluenceVersionDiff(const QString &from, const QString &to);
    // The same from the two versions' UTF-8 bytes, cut and compared as they
    // stand, without a UTF-16 copy of either page.
    static ConfluenceVersionDiff fromUtf8(QByteArrayView from, QByteArrayView to);

    // False when the versions differ in more places than are compared.
    bool available() const { return m_available; }
    const QList<Change> &changes() const { return m_changes; }
    qsizetype changedCount() const;
    qsizetype addedCount() const;
    qsizetype removedCount() const;
    // "1 changed, 2 added", "No text changed", or "Changes not available".
    QString counts() const;
    QString html(qint64 version) const;

    bool operator==(const ConfluenceVersionDiff &) const = default;

    static QStringList blocks(const QString &html);
    using Pair = std::pair<std::optional<QString>, std::optional<QString>>;
    // The pairs of two lists, a removal and an insertion at one point paired;
    // nothing beyond `cap` edits.
    static std::optional<QList<Pair>> align(const QStringList &from, const QStringList &to, qsizetype cap = editCap);
    static QString words(const QString &from, const QString &to);

    // The fewest-edit script: which elements of each list are not shared;
    // nothing beyond `cap` edits. Memory stays linear in the two lists.
    struct Script {
        std::vector<bool> removed;  // per element of the old list
        std::vector<bool> inserted; // per element of the new list
    };
    static std::optional<Script> script(const QStringList &from, const QStringList &to, qsizetype cap);

private:
    ConfluenceVersionDiff() = default;

    bool m_available = true;
    QList<Change> m_changes;
};

namespace ConfluenceDue {

// Whole days from the due day (its UTC date) to today (now's date in the
// local zone); never negative.
qint64 daysLate(const QDateTime &due, const QDateTime &now, const QTimeZone &local);
// "Mon 5 Feb", in UTC.
QString day(const QDateTime &due);
// "Overdue 3 days", "Due today" or "Due Tue 6 Feb".
QString words(const QDateTime &due, const QDateTime &now, const QTimeZone &local);
// "Mon 5 Feb" or "Sun 4 Feb, 1 day overdue".
QString fact(const QDateTime &due, const QDateTime &now, const QTimeZone &local);

} // namespace ConfluenceDue
