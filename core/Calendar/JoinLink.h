#pragma once
// The join link of an online meeting in an event's texts (its address, its
// location, its notes), with the meeting service it belongs to. Links behind
// a mail provider's link protection or a search engine's redirect are
// unwrapped first.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

struct JoinLink {
    QString service;
    QUrl url;

    bool operator==(const JoinLink &) const = default;

    // "Join Zoom", or "Join meeting" without a service.
    QString title() const;

    // The link of the first text, in order, that holds one.
    static std::optional<JoinLink> find(const QList<std::optional<QString>> &texts);
    // The text with every wrapper link replaced by its target.
    static QString unwrapped(const QString &text);
};
