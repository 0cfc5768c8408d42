// The PostgreSQL session's decoders: everything the server says, from the
// sign-in to a query's answer, comes from the input over a socket pair.
#include "FuzzInput.h"
#include "SQL/PostgresWire.h"
#include "SocketPairWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SocketPairWire wire(FuzzInput::bytes(data, size));
    SQLServerLogin login;
    login.host = QStringLiteral("localhost"); // clear and MD5 passwords may travel
    login.port = 5432;
    login.user = QStringLiteral("reader");
    login.password = QStringLiteral("secret");
    login.tls = WireTLS::disable;
    login.timeout = 5;
    try {
        const std::unique_ptr<PostgresSession> session
            = PostgresSession::open(login, wire, QStringLiteral("abcdefghijklmnopqrstuvwx"));
        try {
            session->query(QStringLiteral("SELECT 1"), 2);
            session->query(QStringLiteral("SELECT 2"), 0);
        } catch (const std::exception &) {
        }
        session->close();
    } catch (const std::exception &) {
    }
    return 0;
}
