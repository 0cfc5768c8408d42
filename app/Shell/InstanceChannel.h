#pragma once
// How a second start reaches the running application: a local socket beside
// the single-instance lock. The second process sends one line ("activate",
// or "link " and a quenlark: URL) and waits for "ok"; the running one acts on
// it. Only processes of the same user are heard.

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 longestLine = 4096;

    // The socket for a state folder: "app.socket" inside it, or, when that
    // path is too long for a socket address, a file named after the folder's
    // hash in $XDG_RUNTIME_DIR (else the temporary folder).
    static QString socketPath(const QString &stateFolder);

    // Serves the socket; a stale socket file is replaced. False (and
    // `problem`) when it cannot listen.
    bool listen(const QString &path, QString *problem);

    // Called with "activate" or a link's text.
    std::function<void()> onActivate;
    std::function<void(const QString &url)> onLink;

    // The second process's side: true when the running one answered "ok",
    // false when nobody listens or nobody answered in time.
    static bool send(const QString &path, const QString &line, int timeoutMs = 2000);

private:
    void serve(QLocalSocket *socket);
    QLocalServer *m_server = nullptr;
};
