#pragma once
// The release feed the update check reads: an RSS document whose items are
// releases, each with a version, an optional channel ("beta") and the page
// that tells about it. Only read: nothing is ever downloaded or run.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

struct Appcast {
    struct Release {
        QString title;
        QString version;
        std::optional<QString> channel;
        QUrl page;
        bool operator==(const Release &) const = default;
    };

    QList<Release> releases;

    // Throws std::runtime_error with a sentence when the text is not a feed.
    static Appcast parse(const QByteArray &xml);

    // The newest release newer than `current` that the allowed channels
    // admit (a release without a channel is for everyone), or none.
    std::optional<Release> update(const QString &current, const QSet<QString> &allowedChannels) const;

    // -1, 0 or 1 as dotted version a is older, equal or newer than b.
    static int compare(const QString &a, const QString &b);
};
