#pragma once
// What the bar's inbox panel shows, decided here so that the view only lays
// it out: the header's count, at most six rows with their second line, mark
// and controls, and the line that counts the entries beyond six.

#include "Inbox/InboxEntry.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace BarInboxRows {

constexpr int shown = 6;

struct Row {
    enum class Mark { none, provider, agent };
    QString id;
    QString title;
    QString line;
    bool asks = false;        // the line is drawn in the attention colour
    Mark mark = Mark::none;
    QString provider;         // for a provider mark
    QString agent;            // the session's agent kind (the mark's badge, or the mark)
    QStringList agentButtons; // kinds offered to hand the alert to, at most three
    bool snoozes = false;
    bool acknowledges = false;
    bool operator==(const Row &) const = default;
};

// "Nothing needs you", "1 needs you", "3 need you".
QString countText(int badge);
QList<Row> rows(const QList<InboxEntry> &entries, const QSet<QString> &snoozable);
// "N more in the Inbox" when there are more than six entries.
std::optional<QString> moreText(const QList<InboxEntry> &entries);
// The second line of a row.
QString line(const InboxEntry &entry);
// An agent kind's short and long names ("Claude"), the raw value when unknown.
QString shortName(const QString &kind);
QString name(const QString &kind);

} // namespace BarInboxRows
