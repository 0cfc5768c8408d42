#pragma once
// One row of the inbox queue (an open alert, an agent session, or an alert
// an agent works on) and the pure rules over lists of them: which are shown
// and in what order, the badge, the sections, the selection and the keys.

#include "Agents/AgentMenu.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include <optional>

struct InboxEntry {
    enum class Need { answer = 0, new_ = 1, finished = 2, working = 3 };

    struct Alert {
        QUuid id;
        QString monitor;
        QString provider;
        QStringList agents; // agent kinds offered, in order
        bool operator==(const Alert &) const = default;
    };
    struct Session {
        QUuid id;
        QString agent;
        QList<AgentMenu::Choice> choices; // the open menu's, as offered; empty without one
        bool operator==(const Session &) const = default;
    };

    Need need = Need::new_;
    std::optional<Alert> alert;
    std::optional<Session> session;
    QString title;
    std::optional<QString> detail;
    std::optional<QString> note;
    QDateTime at;

    static InboxEntry forAlert(Need need, Alert alert, std::optional<Session> session, QString title,
                               std::optional<QString> detail, std::optional<QString> note, QDateTime at);
    static InboxEntry forSession(Need need, Session session, QString title, std::optional<QString> detail,
                                 std::optional<QString> note, QDateTime at);
    static std::optional<Need> needFromRaw(int raw);

    // "alert-" or "session-" and the upper-case UUID.
    QString id() const;

    bool operator==(const InboxEntry &) const = default;
};

namespace Inbox {

struct Section {
    InboxEntry::Need need;
    QList<InboxEntry> entries;
    bool operator==(const Section &) const = default;
};

QList<InboxEntry> entries(const QList<InboxEntry> &all, const QHash<QString, QDateTime> &hiding);
int badge(const QList<InboxEntry> &entries);
QList<Section> sections(const QList<InboxEntry> &entries);
std::optional<QString> selection(const std::optional<QString> &selected, const QList<InboxEntry> &was,
                                 const QList<InboxEntry> &now);
std::optional<QString> move(const std::optional<QString> &selected, int step, const QList<InboxEntry> &entries);
// The hot key as shown (in the words of this desktop, not as key glyphs).
QString shortcut();
// The count beside the bar inbox's title: "1 needs you", "3 need you",
// "Nothing needs you".
QString countText(int badge);

} // namespace Inbox
