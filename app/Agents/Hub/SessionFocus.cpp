/*
 * Finds where a process is shown, using /proc, tmux and the X server, then brings that place
 * forward or types into it. The process and its parents lead to a tmux socket in their environment
 * and to an X window that carries one of their ids, while the process's terminal device picks the
 * tmux pane. focus() tries the pane first and falls back to the window alone. type() works through
 * tmux only, and looks at the process and the pane again just before it sends keys.
 */
#include "Agents/Hub/SessionFocus.h"

#include "Transports/Subprocess.h"

#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>

#include <xcb/xcb.h>

#include <cstring>

Q_DECLARE_LOGGING_CATEGORY(notchFocus)
Q_LOGGING_CATEGORY(notchFocus, "notch")

namespace {

constexpr double tmuxTimeout = 3;

// The fields of /proc/<pid>/stat after the command name: state, parent,
// group, session, terminal, foreground group, ...
QList<QByteArray> statFields(qint32 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    // The command name may hold spaces and parentheses itself, so the last one ends it: `12 (a) b)
    // S 1` splits into `S` and `1`.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return {};
    return text.mid(close + 2).split(' ');
}

std::optional<QString> tmuxProgram()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("tmux"));
    if (found.isEmpty())
        return std::nullopt;
    return found;
}

std::optional<QString> tmux(const QString &socket, const QStringList &arguments)
{
    const auto program = tmuxProgram();
    if (!program)
        return std::nullopt;
    QMap<QString, QString> environment;
    const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
    // Only these four variables are passed on; the server is chosen by -S, not by a TMUX value of
    // our own.
    for (const char *name : {"PATH", "HOME", "USER", "LANG"})
        if (own.contains(QString::fromLatin1(name)))
            environment.insert(QString::fromLatin1(name), own.value(QString::fromLatin1(name)));
    const auto run = Subprocess::capture(*program, QStringList{QStringLiteral("-S"), socket} + arguments, environment,
                                         std::nullopt, tmuxTimeout, true);
    if (!run || run->status != 0)
        return std::nullopt;
    return run->text();
}

// Matches the process's terminal device against the panes of its tmux server. `socketOut` is set
// once a socket and a device are known, even when no pane matches.
std::optional<SessionFocus::TmuxPane> paneOf(qint32 pid, QString *socketOut)
{
    const auto socket = SessionFocus::tmuxSocket(pid);
    const auto device = SessionFocus::tty(pid);
    if (!socket || !device)
        return std::nullopt;
    *socketOut = *socket;
    const QString wanted = QStringLiteral("/dev/") + *device;
    for (const SessionFocus::TmuxPane &pane : SessionFocus::panes(*socket))
        if (pane.tty == wanted)
            return pane;
    return std::nullopt;
}

} // namespace

QList<qint32> SessionFocus::ancestry(qint32 pid, int limit)
{
    QList<qint32> chain;
    if (limit <= 0 || pid < 2)
        return chain;
    qint32 current = pid;
    while (chain.size() < limit && current > 1) {
        chain.append(current);
        const QList<QByteArray> fields = statFields(current);
        // A process that has ended gives no fields; its id stays as the last one in the chain.
        if (fields.size() < 2)
            break;
        const qint32 parent = fields.at(1).toInt();
        if (parent == current)
            break;
        current = parent;
    }
    return chain;
}

std::optional<QString> SessionFocus::tty(qint32 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    if (fields.size() < 5)
        return std::nullopt;
    // Zero means the process has no controlling terminal.
    const quint32 device = fields.at(4).toUInt();
    if (device == 0)
        return std::nullopt;
    const quint32 major = (device >> 8) & 0xFFF;
    // The minor number is split around the major: its low 8 bits sit at the bottom, the rest from
    // bit 20 up. Device 0x8905 has major 137 and minor 5, which gives pts/261.
    const quint32 minor = (device & 0xFF) | ((device >> 12) & 0xFFF00);
    // Unix 98 pseudo-terminals have the majors 136 to 143.
    if (major >= 136 && major <= 143)
        return QStringLiteral("pts/%1").arg((major - 136) * 256 + minor);
    return std::nullopt;
}

std::optional<QString> SessionFocus::tmuxSocket(qint32 pid)
{
    // The nearest process wins, and one whose environment cannot be read is passed over for its
    // parent.
    for (const qint32 id : ancestry(pid, 8)) {
        QFile file(QStringLiteral("/proc/%1/environ").arg(id));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &entry : file.readAll().split('\0'))
            if (entry.startsWith("TMUX=")) {
                // TMUX holds the socket path, the server's pid and the session, split by commas;
                // only the path is needed.
                const QByteArray socket = entry.mid(5).split(',').value(0);
                if (!socket.isEmpty())
                    return QString::fromLocal8Bit(socket);
            }
    }
    return std::nullopt;
}

QList<SessionFocus::TmuxPane> SessionFocus::panes(const QString &socket)
{
    QList<TmuxPane> found;
    const auto listed = tmux(socket, {QStringLiteral("list-panes"), QStringLiteral("-a"), QStringLiteral("-F"),
                                      QStringLiteral("#{pane_id} #{pane_tty}")});
    if (!listed)
        return found;
    for (const QString &line : listed->split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype space = line.indexOf(u' ');
        // A line `%3 /dev/pts/7` gives the id `%3` and the device `/dev/pts/7`; a line without an
        // id before the space is left out.
        if (space > 0)
            found.append({line.left(space), line.mid(space + 1).trimmed()});
    }
    return found;
}

bool SessionFocus::focus(qint32 pid)
{
    QString socket;
    if (const auto pane = paneOf(pid, &socket)) {
        const bool window = tmux(socket, {QStringLiteral("select-window"), QStringLiteral("-t"), pane->id}).has_value();
        // Runs even when select-window failed; the result is true only if both succeeded, whatever
        // activateWindow() returns.
        const bool selected = tmux(socket, {QStringLiteral("select-pane"), QStringLiteral("-t"), pane->id}).has_value();
        // The terminal window that shows the tmux client comes forward too.
        activateWindow(pid);
        return window && selected;
    }
    if (activateWindow(pid))
        return true;
    qCDebug(notchFocus, "no owning app for pid %d", pid);
    return false;
}

bool SessionFocus::type(const QString &text, qint32 pid)
{
    QString socket;
    const auto pane = paneOf(pid, &socket);
    if (!pane)
        return false;
    // Right before typing: the agent still runs and owns its terminal's
    // foreground, and the pane still shows that terminal.
    const QList<QByteArray> fields = statFields(pid);
    // Fields 0, 2 and 5 are the state, the process group and the terminal's foreground group. With
    // group 4200 and foreground group 4310, another job would receive the keys, so nothing is
    // typed.
    if (fields.size() < 6 || fields.at(0) == "Z" || fields.at(2) != fields.at(5))
        return false;
    bool still = false;
    // The panes are listed afresh, since the pane may have closed or its device gone to another
    // one since the first lookup.
    for (const TmuxPane &now : panes(socket))
        if (now.id == pane->id && now.tty == pane->tty)
            still = true;
    if (!still)
        return false;
    QString clean;
    // Breaks and tabs become spaces before the other control characters are removed, so words stay
    // apart and no line break acts as Return midway.
    for (const QChar c : text)
        clean += (c == u'\n' || c == u'\r' || c == u'\t') ? QChar(u' ') : c;
    clean.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")));
    // With -l tmux types the characters as they are; without it, a text such as `Enter` would be
    // taken as a key name.
    if (!tmux(socket, {QStringLiteral("send-keys"), QStringLiteral("-t"), pane->id, QStringLiteral("-l"), clean}))
        return false;
    // Sent apart and without -l, so that it is the key. When this step fails the result is false
    // although the text already stands in the pane.
    return tmux(socket, {QStringLiteral("send-keys"), QStringLiteral("-t"), pane->id, QStringLiteral("Enter")})
        .has_value();
}

namespace {

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const auto cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    // A null reply, as after a lost connection, becomes XCB_ATOM_NONE; free() below accepts null
    // too.
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return found;
}

QList<quint32> cardinals(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    QList<quint32> values;
    // The length is counted in 32-bit units, so at most 4096 values are read. A property that is
    // not set has format 0 and gives an empty list.
    const auto cookie = xcb_get_property(connection, 0, window, property, type, 0, 4096);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (reply && reply->format == 32) {
        const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            values.append(data[i]);
    }
    free(reply);
    return values;
}

} // namespace

bool SessionFocus::activateWindow(qint32 pid)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    const QList<qint32> chain = ancestry(pid, 8);
    if (chain.isEmpty())
        return false;
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect reports failure through an error state on the object it returns, and that object
    // still has to be disconnected.
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the screen named by DISPLAY: `:0.1` gives screen number 1, so one step.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t clients = atom(connection, "_NET_CLIENT_LIST");
    const xcb_atom_t wmPid = atom(connection, "_NET_WM_PID");
    const xcb_atom_t active = atom(connection, "_NET_ACTIVE_WINDOW");
    std::optional<xcb_window_t> target;
    // The nearest process first: the terminal that runs the agent, not a
    // session manager further up.
    const QList<quint32> windows = cardinals(connection, root, clients, XCB_ATOM_WINDOW);
    for (const qint32 id : chain) {
        for (const quint32 window : windows)
            if (cardinals(connection, window, wmPid, XCB_ATOM_CARDINAL).value(0) == quint32(id)) {
                target = window;
                break;
            }
        if (target)
            break;
    }
    if (target) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        // The event names the target window but is sent to the root window, where the window
        // manager listens for such requests.
        event.window = *target;
        event.type = active;
        event.data.data32[0] = 2; // from a pager: the user asked for it
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&event));
        // Requests are buffered, so the message has to be pushed out before the connection closes.
        xcb_flush(connection);
    }
    xcb_disconnect(connection);
    // True means a window was found and the request sent; the window manager may still decide not
    // to raise it.
    return target.has_value();
}
