#pragma once
// The app's entry to the agents' own data folders: where each kind keeps its
// data, what its files say about one session, and the file helpers the
// adapters share to skim large logs cheaply. Every file problem gives an
// empty answer.

#include "Agents/AgentAdapter.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QTimeZone>

struct AgentRecord;

// One direct entry of a folder, with its modification date.
struct AgentFolderEntry {
    QString path;
    QString name;
    std::optional<QDateTime> modified;
};

class AgentTelemetry {
public:
    AgentTelemetry() = default;
    explicit AgentTelemetry(QHash<AgentKind, QString> folders) : m_folders(std::move(folders)) {}

    const QHash<AgentKind, QString> &folders() const { return m_folders; }

    static AgentTelemetry locations(const AgentEnvironment &environment, const QString &home);

    AgentReading read(const AgentRecord &record, const QSet<QString> &claimed, bool alone,
                      const std::optional<QString> &known, const QDateTime &now) const;
    std::optional<QString> conversationFile(const AgentRecord &record, const std::optional<QString> &known) const;

    // A non-empty value with a leading "~" expanded, else the default.
    static QString folder(const std::optional<QString> &value, const QString &fallback, const QString &home);
    static std::optional<QDateTime> modified(const QString &file);
    // base/yyyy/MM/dd for every day from the day before `from` to the day
    // after `to`, in the zone's calendar.
    static QStringList dayFolders(const QString &base, const QDateTime &from, const QDateTime &to,
                                  const QTimeZone &zone);
    // The complete last lines within the last `window` bytes (widened four
    // times over while it holds none), newest first; the unfinished last line
    // counts too.
    static QStringList lastLines(const QString &file, quint64 window);
    // The bytes before the first line feed; nothing for an empty file.
    static std::optional<QByteArray> firstLine(const QString &file, qint64 limit = 64 * 1024 * 1024);
    static bool samePath(const QString &a, const QString &b);
    // Whether the text stands in the whole 1 MiB chunks read below `limit`.
    static bool contains(const QString &text, const QString &file, qint64 limit);

    // The direct entries of a folder, hidden ones skipped, in the order the
    // file system gives; a folder that cannot be listed is empty.
    static QList<AgentFolderEntry> list(const QString &folder);
    static bool isFile(const QString &path);

private:
    QHash<AgentKind, QString> m_folders;
};

namespace AgentFiles {

// The date the adapters give a file whose date cannot be read.
QDateTime distantPast();
// Whether the file counts as changed at or after `since`.
bool changedSince(const std::optional<QDateTime> &modified, const QDateTime &since);
// The text after the last "." of a file name ("" without one).
QString extension(const QString &name);
// The id when it is safe to name a file or pass as an argument.
std::optional<QString> safeID(const std::optional<QString> &id);

} // namespace AgentFiles
