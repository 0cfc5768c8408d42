// One check's reading of a large result, as a process of its own so that its
// CPU time and peak memory can be set beside a C program on the server's own
// client library (bench/peers/*_read.c): connect and sign in, run one
// statement, read every cell's text and length, close.
//
//   SQLRead postgres|mysql SQL ROWS
// Server from the environment (bench/compare-sql.sh sets it):
//   QUENLARK_BENCH_SQL_PORT, _USER, _PASSWORD, _DATABASE (host 127.0.0.1, no TLS)

#include "SQL/MySQLWire.h"
#include "SQL/PostgresWire.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

QString setting(const char *name)
{
    const char *value = std::getenv(name);
    return QString::fromLocal8Bit(value ? value : "");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "postgres") != 0 && std::strcmp(argv[1], "mysql") != 0)) {
        std::fprintf(stderr, "usage: SQLRead postgres|mysql SQL ROWS\n");
        return 64;
    }
    SQLServerLogin login;
    login.host = QStringLiteral("127.0.0.1");
    login.port = setting("QUENLARK_BENCH_SQL_PORT").toInt();
    login.user = setting("QUENLARK_BENCH_SQL_USER");
    login.password = setting("QUENLARK_BENCH_SQL_PASSWORD");
    login.database = setting("QUENLARK_BENCH_SQL_DATABASE");
    login.tls = WireTLS::disable;
    const QString sql = QString::fromUtf8(argv[2]);
    const qint64 limit = std::atoll(argv[3]);
    try {
        URLSessionWire wire;
        std::unique_ptr<SQLServerSession> session;
        if (std::strcmp(argv[1], "postgres") == 0)
            session = PostgresSession::open(login, wire, PostgresSession::freshNonce());
        else
            session = MySQLSession::open(login, wire);
        const ResultSet result = session->query(sql, limit);
        session->close();
        unsigned long long bytes = 0, absent = 0;
        const ResultRows &rows = result.rows;
        for (qsizetype r = 0; r < rows.size(); ++r) {
            for (qsizetype c = 0; c < rows.cellCount(r); ++c) {
                const std::optional<QByteArray> text = rows.utf8(r, c);
                if (!text) {
                    ++absent;
                    continue;
                }
                bytes += quint64(text->size()) + (text->isEmpty() ? 0 : quint8(text->front()));
            }
        }
        std::printf("%lld rows, %llu bytes, %llu absent\n", qint64(rows.size()), bytes, absent);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "SQLRead: %s\n", e.what());
        return 1;
    }
    return 0;
}
