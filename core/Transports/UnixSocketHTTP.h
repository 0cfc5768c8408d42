#pragma once
// A small HTTP/1.0 client for services that answer on a Unix-domain socket
// file instead of a port (the container engine). One GET per connection: the
// server answers with a plain body and closes, so the end of the answer is
// the end of the stream. The whole exchange has one time-out (a server that
// trickles its answer a byte at a time gains nothing) and the answer a size
// limit.

#include "Support/Errors.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <variant>

class UnixSocketError : public QuenlarkError {
public:
    enum class Kind {
        missing,    // no socket file at the path
        refused,    // the file exists but nothing accepts connections on it
        timedOut,   // a read or write waited longer than the time-out
        tooLarge,   // the answer grew beyond the limit
        malformed,  // the answer is not HTTP as expected
        system,     // a socket call failed
        badRequest, // the request path cannot go into a request line
    };

    static UnixSocketError missing(QString path);
    static UnixSocketError refused(QString path);
    static UnixSocketError timedOut(QString path, int seconds);
    static UnixSocketError tooLarge(QString path, qint64 limit);
    static UnixSocketError malformed(QString path, QString detail);
    static UnixSocketError system(QString path, QString call, qint32 code);
    static UnixSocketError badRequest(QString path, QString request);

    Kind kind() const { return m_kind; }
    const QString &path() const { return m_path; }
    int seconds() const { return int(m_number); }  // timedOut
    qint64 limit() const { return m_number; }      // tooLarge
    qint32 code() const { return qint32(m_number); } // system: the error number
    // malformed: why; system: the call's name; badRequest: the refused request path.
    const QString &detail() const { return m_detail; }

    QString message() const override;
    CheckErrorCategory checkCategory() const override;

    bool operator==(const UnixSocketError &other) const
    {
        return m_kind == other.m_kind && m_path == other.m_path && m_number == other.m_number
               && m_detail == other.m_detail;
    }

private:
    UnixSocketError(Kind kind, QString path, qint64 number = 0, QString detail = {})
        : m_kind(kind), m_path(std::move(path)), m_number(number), m_detail(std::move(detail))
    {
    }
    Kind m_kind;
    QString m_path;
    qint64 m_number;
    QString m_detail;
};

struct UnixSocketHTTP {
    QString path;        // the socket file
    double timeout = 10; // seconds, for the whole exchange
    qint64 limit = 0;    // the most bytes the whole raw answer may have

    struct Reply {
        int status = 0;
        // Names lower-cased, values trimmed of spaces and tabs; a later
        // field of the same name replaces an earlier one.
        QMap<QString, QString> headers;
        // Cut to the Content-Length when the answer gives one.
        QByteArray body;
        bool operator==(const Reply &) const = default;
    };

    // One exchange: connect, send "GET <request> HTTP/1.0", read until the
    // server closes, parse. Blocks for up to the time-out in all (less when a
    // check's scope has less time left); call it off the main thread. The
    // reply comes back whatever its status.
    // The request path must be printable ASCII without spaces (it goes into
    // the request line verbatim); anything else throws badRequest before
    // connecting. Throws UnixSocketError.
    Reply get(const QString &request) const;

    using Outcome = std::variant<Reply, UnixSocketError>;
    // Several exchanges on the socket, at most `inFlight` open at once, all
    // driven by one poll loop on the calling thread; each has the time-out
    // from its own start. The outcomes come in the order of the requests.
    QList<Outcome> getAll(const QStringList &requests, int inFlight) const;

    // Parses a raw answer; `path` is used only in errors. Throws malformed.
    static Reply reply(const QString &path, const QByteArray &raw);

    bool operator==(const UnixSocketHTTP &) const = default;
};
