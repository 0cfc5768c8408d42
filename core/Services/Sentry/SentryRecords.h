#pragma once
// Sentry's answers as the connector reads them: who the token is, the
// organizations and regions it sees, an organization's projects, issues,
// releases with their deploys, and an issue's event. Keys are read exactly as
// Sentry writes them.

#include "REST/WireRecord.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

struct SentryMe : Wire::Record<SentryMe> {
    struct User : Wire::Record<User> {
        std::optional<QString> name, email;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"name", &User::name), Wire::field(u"email", &User::email));
        }
    };
    struct Auth : Wire::Record<Auth> {
        std::optional<QStringList> scopes;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"scopes", &Auth::scopes)); }
    };
    std::optional<User> user;
    std::optional<Auth> auth;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"user", &SentryMe::user), Wire::field(u"auth", &SentryMe::auth));
    }
};

struct SentryOrganizationEntry : Wire::Record<SentryOrganizationEntry> {
    QString slug;
    std::optional<QString> regionUrl;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"slug", &SentryOrganizationEntry::slug),
                            Wire::field({u"links", u"regionUrl"}, &SentryOrganizationEntry::regionUrl));
    }
};

struct SentryUserRegions : Wire::Record<SentryUserRegions> {
    struct Region : Wire::Record<Region> {
        std::optional<QString> url;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"url", &Region::url)); }
    };
    std::optional<QList<Region>> regions;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"regions", &SentryUserRegions::regions)); }
};

// A project of the organization's list: its numeric id is what the issue and
// release searches take.
struct SentryProjectEntry : Wire::Record<SentryProjectEntry> {
    QString slug;
    std::optional<LooseText> id;
    std::optional<QString> name;
    std::optional<QStringList> environments;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"slug", &SentryProjectEntry::slug), Wire::field(u"id", &SentryProjectEntry::id),
                            Wire::field(u"name", &SentryProjectEntry::name),
                            Wire::field(u"environments", &SentryProjectEntry::environments));
    }
};

// One issue. Every member but "id" is read leniently: a value of another
// kind counts as absent and never fails the page.
struct SentryIssue {
    struct Assignee {
        std::optional<QString> type, name;
        // "#" and the name for a team, the name for a user; nothing when blank.
        std::optional<QString> text() const;
        bool operator==(const Assignee &) const = default;
    };
    struct Release {
        std::optional<QString> version, shortVersion;
        bool operator==(const Release &) const = default;
    };

    QString id;
    std::optional<QString> shortId, title, culprit, level, status, substatus, priority, issueCategory, issueType;
    std::optional<QString> project; // the project's slug
    std::optional<Assignee> assignedTo;
    std::optional<QString> count;
    std::optional<qint64> userCount;
    std::optional<QString> firstSeen, lastSeen, permalink;
    std::optional<qint64> numComments;
    std::optional<bool> isUnhandled;
    std::optional<Release> firstRelease, lastRelease;

    static SentryIssue decode(const JsonReader &reader);
    bool operator==(const SentryIssue &) const = default;
};

struct SentryRelease : Wire::Record<SentryRelease> {
    struct Project : Wire::Record<Project> {
        std::optional<QString> slug;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"slug", &Project::slug)); }
    };
    struct Author : Wire::Record<Author> {
        std::optional<QString> name, avatarUrl;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"name", &Author::name), Wire::field(u"avatarUrl", &Author::avatarUrl));
        }
    };
    struct Commit : Wire::Record<Commit> {
        std::optional<QString> message;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"message", &Commit::message)); }
    };
    struct Deploy : Wire::Record<Deploy> {
        std::optional<QString> environment, dateStarted, dateFinished;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"environment", &Deploy::environment),
                                Wire::field(u"dateStarted", &Deploy::dateStarted),
                                Wire::field(u"dateFinished", &Deploy::dateFinished));
        }
    };

    std::optional<qint64> id;
    QString version;
    std::optional<QString> shortVersion;
    std::optional<qint64> newGroups;
    std::optional<QString> dateCreated, dateReleased;
    std::optional<QList<Project>> projects;
    std::optional<QList<Author>> authors;
    std::optional<qint64> commitCount;
    std::optional<Commit> lastCommit;
    std::optional<qint64> deployCount;
    std::optional<Deploy> lastDeploy;
    std::optional<QString> firstEvent, lastEvent;

    static constexpr auto wire()
    {
        return Wire::fields(
            Wire::field(u"id", &SentryRelease::id), Wire::field(u"version", &SentryRelease::version),
            Wire::field(u"shortVersion", &SentryRelease::shortVersion),
            Wire::field(u"newGroups", &SentryRelease::newGroups),
            Wire::field(u"dateCreated", &SentryRelease::dateCreated),
            Wire::field(u"dateReleased", &SentryRelease::dateReleased),
            Wire::field(u"projects", &SentryRelease::projects), Wire::field(u"authors", &SentryRelease::authors),
            Wire::field(u"commitCount", &SentryRelease::commitCount),
            Wire::field(u"lastCommit", &SentryRelease::lastCommit),
            Wire::field(u"deployCount", &SentryRelease::deployCount),
            Wire::field(u"lastDeploy", &SentryRelease::lastDeploy),
            Wire::field(u"firstEvent", &SentryRelease::firstEvent),
            Wire::field(u"lastEvent", &SentryRelease::lastEvent));
    }

    // The projects' slugs joined by ", "; nothing when none has one.
    std::optional<QString> projectSlugs() const;
};

// One event of an issue: its message, tags and the entries that carry the
// exception chain or a message. What is inside an entry is read leniently.
struct SentryEvent {
    struct Tag {
        QString key;
        std::optional<QString> value;
        bool operator==(const Tag &) const = default;
    };
    struct SourceLine {
        std::optional<qint64> number;
        std::optional<QString> text;
        bool operator==(const SourceLine &) const = default;
    };
    struct Frame {
        std::optional<QString> function, filename, module, absPath;
        std::optional<qint64> lineNo, colNo;
        std::optional<bool> inApp;
        std::optional<QList<SourceLine>> context;
        bool operator==(const Frame &) const = default;
    };
    struct Mechanism {
        std::optional<QString> type;
        std::optional<bool> handled;
        bool operator==(const Mechanism &) const = default;
    };
    struct Exception {
        std::optional<QString> type, value;
        std::optional<Mechanism> mechanism;
        std::optional<QList<Frame>> frames; // the stack trace's frames
        bool operator==(const Exception &) const = default;
    };
    struct Entry {
        std::optional<QList<Exception>> exceptions;
        std::optional<QString> message;
        bool operator==(const Entry &) const = default;
    };

    std::optional<QString> message;
    std::optional<QList<Tag>> tags;
    std::optional<QList<Entry>> entries;

    static SentryEvent decode(const JsonReader &reader);
    // The first entry's message, else the event's; nothing when blank.
    std::optional<QString> text() const;
    bool operator==(const SentryEvent &) const = default;
};
