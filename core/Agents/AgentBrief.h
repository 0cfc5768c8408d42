#pragma once
// Everything a coding agent is told when an alert or a monitor is handed to
// it: a Markdown document written to the session's brief file, and the first
// message passed at launch (the whole prompt when it fits the room for
// arguments, else a pointer to the brief file).

#include "Connectors/Connectors.h"
#include "Connectors/ItemFact.h"
#include "Connectors/Items.h"
#include "Connectors/Rows.h"

#include <QtCore/QTimeZone>
#include <QtCore/QUuid>

#include <functional>
#include <optional>

struct WatchAlert;
struct WatchDefinition;

struct AgentBrief {
    struct Query {
        QString language;
        QString text;
        bool operator==(const Query &) const = default;
    };

    struct Item {
        struct Comment {
            std::optional<QString> author;
            std::optional<QDateTime> date;
            QString text;
            bool operator==(const Comment &) const = default;
        };

        ItemDetail detail;
        std::optional<QString> body;
        QList<Comment> comments;
        std::optional<QString> problem;

        // The body and the comments turned to text by `text`.
        static Item make(const ItemDetail &detail, std::optional<QString> problem,
                         const std::function<QString(const QString &)> &text);
        bool operator==(const Item &) const = default;
    };

    struct Session {
        QString command; // the path of our own executable
        std::optional<QUuid> alertID;
        std::optional<QString> monitorFile;
        bool operator==(const Session &) const = default;
    };

    QString title;
    QList<ItemDetailFact> facts;
    std::optional<Query> query;
    QString itemsHeading;
    QList<Item> items;
    QString rowsHeading;
    QList<NewRow> rows;
    QStringList activity;
    QTimeZone timeZone = QTimeZone::utc();

    static AgentBrief alert(const WatchAlert &alert, const std::optional<WatchDefinition> &definition,
                            const std::optional<QString> &monitorKind, const std::optional<QString> &queryLanguage,
                            const QList<Item> &items, const QTimeZone &timeZone);
    static AgentBrief monitor(const QString &name, const std::optional<WatchDefinition> &definition,
                              const std::optional<QString> &monitorKind, const std::optional<QString> &queryLanguage,
                              const QList<ItemDetailFact> &facts, const MonitorKind::Noun &noun,
                              const QList<NewRow> &rows, const QList<Item> &items, const QTimeZone &timeZone);

    QString markdown() const;
    QString prompt(const QString &copyAt, const Session &session) const;
    // The prompt when its UTF-8 length is at most `room`, else the short form
    // that points at the brief file.
    QString firstMessage(const QString &copyAt, qint64 room, const Session &session) const;

    // The first message as it is passed at launch here: always the short form
    // that points at the brief file, since every local user can read a
    // process's arguments on Linux while the brief file is the owner's alone.
    QString launchMessage(const QString &copyAt, const Session &session) const
    {
        return firstMessage(copyAt, 0, session);
    }
    // Writes the Markdown to the brief file (the record's briefPath inside
    // the agents' workspace) atomically, for the owner alone (0600), in
    // owner-only folders (reset to 0700 when found wider). A link or a
    // special file in the way is refused, never followed. Throws
    // MessageError when it cannot be written.
    void writeFile(const QString &workspace, const QString &briefPath) const;
    // Makes the workspace (when missing) and makes it owner-only again when
    // it was found wider, as writing a brief does; a link or another user's
    // folder is refused. Throws MessageError.
    static void protectWorkspace(const QString &workspace);

    static QString commands(const Session &session);
    static QString plainText(const QString &html);
    static const QString &opening();
};

namespace AgentLaunch {

// One argument may hold at most this many bytes on Linux, whatever the room
// left for all arguments and the environment.
constexpr qint64 argumentLimit = 131071;

// The room for the first message: what the system's limit on arguments plus
// environment leaves once the environment and the other arguments are
// counted (each with its terminating NUL and its pointer), and never more
// than one argument may hold.
qint64 room(const QStringList &environment, const QStringList &otherArguments, qint64 systemLimit = -1);

} // namespace AgentLaunch
