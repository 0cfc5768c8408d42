#pragma once
// The result tables of the four local dev kinds, built from one snapshot of
// this computer and the monitor's query, so that rows keep their identity
// while a situation lasts and change when it changes.

#include "Connectors/Rows.h"
#include "LocalDev/LocalDevQuery.h"
#include "LocalDev/LocalDevSource.h"

#include <functional>

namespace LocalDevRows {

// Shortens a folder for display ("~/src/app").
using FolderDisplay = std::function<QString(const QString &)>;

// One program serving one port: one process, or a parent with its
// same-named children.
struct Server {
    QList<PortListener> listeners; // never empty; lowest pid first

    QList<qint32> pids() const;
    QStringList addresses() const;
    QStringList folders() const;
    // "node (pid 4120) on 127.0.0.1 and ::1"
    QString phrase() const;

    bool operator==(const Server &) const = default;
};

const QList<ResultColumn> &conflictColumns();
const QList<ResultColumn> &portColumns();
const QList<ResultColumn> &downColumns();
const QList<ResultColumn> &heavyColumns();

// The listeners of one port grouped into servers, by lowest pid.
QList<Server> servers(const QList<PortListener> &listeners);
QStringList unique(const QStringList &texts);
// Whether the program passes the globs (every program when there are none).
bool passes(const QString &program, const QStringList &globs);
// "153%": a share with no decimals.
QString cpuText(double share);

ResultSet conflicts(const QList<PortListener> &listeners, const LocalDevQuery &query, const FolderDisplay &folder);
ResultSet ports(const QList<PortListener> &listeners, const LocalDevQuery &query, const FolderDisplay &folder);
ResultSet down(const LocalProbe &probe, const LocalDevQuery::Target &target);
ResultSet heavy(const QList<LocalProcess> &processes, const LocalDevQuery &query, const FolderDisplay &folder);

} // namespace LocalDevRows
