#pragma once
// How a row that stands for one thing in a service (an issue, a run, a
// meeting, a mail) is described for display. Rebuilt whenever needed; never
// stored.

#include "Connectors/ItemFact.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <optional>

struct ItemDetail {
    // Declared in the order views list them; raw values are the case names.
    enum class Tone { open, progress, success, closed, failed, warning, neutral };

    struct Person {
        QString name;
        std::optional<QUrl> avatar;

        bool operator==(const Person &) const = default;
    };

    struct Label {
        QString name;
        // Six hexadecimal digits RRGGBB without "#"; anything else is drawn
        // in a neutral colour.
        std::optional<QString> color;

        bool operator==(const Label &) const = default;
    };

    using Fact = ItemDetailFact;

    struct Comment {
        QString id; // unique among the item's comments
        std::optional<Person> author;
        std::optional<QDateTime> date;
        QString html;
        bool isHighlighted = false; // new for this alert

        bool operator==(const Comment &) const = default;
    };

    struct Link {
        QString title;
        QUrl url;
        std::optional<QString> symbol; // a symbol name drawn before the title
        bool acknowledges = false;

        bool operator==(const Link &) const = default;
    };

    // The span of a timed item; the end is never before the start.
    struct Interval {
        QDateTime start;
        QDateTime end;

        // Start at or before the moment, and the moment before the end.
        bool contains(const QDateTime &moment) const { return start <= moment && moment < end; }

        bool operator==(const Interval &) const = default;
    };

    QString reference;
    QString title;
    std::optional<QString> state;
    Tone tone = Tone::neutral;
    std::optional<QUrl> url;
    std::optional<QString> openTitle;
    bool openingAcknowledges = false;
    QList<Link> links;
    std::optional<Person> author;
    std::optional<QDateTime> date;
    QList<Person> assignees;
    QList<Label> labels;
    QList<Fact> facts;
    // An HTML fragment. It may be the service's own HTML, so it is only ever
    // shown in a view that runs no script and loads only what
    // PageNavigation allows.
    std::optional<QString> bodyHTML;
    QList<Comment> comments;
    std::optional<qint64> commentCount;
    std::optional<QString> commentsTitle;
    QStringList glance;
    bool remoteImages = false;
    std::optional<Interval> when;
    std::optional<QString> aside;
    bool isLive = false;

    // "reference · state · author", or the glance phrases in place of the
    // author; absent and empty parts are dropped.
    QString byline() const;

    bool operator==(const ItemDetail &) const = default;
};

namespace ItemTone {

QString rawValue(ItemDetail::Tone tone);
// Exactly one of the seven case names, letter case counting.
std::optional<ItemDetail::Tone> fromRawValue(QStringView text);

} // namespace ItemTone
