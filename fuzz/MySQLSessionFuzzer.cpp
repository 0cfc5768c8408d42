// The MySQL session's decoders: everything the server says, from the
// greeting to a query's answer, comes from the input over a socket pair.
#include "FuzzInput.h"
#include "SQL/MySQLWire.h"
#include "SocketPairWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SocketPairWire wire(FuzzInput::bytes(data, size));
    SQLServerLogin login;
    login.host = QStringLiteral("localhost");
    login.port = 3306;
    login.user = QStringLiteral("reader");
    login.password = QStringLiteral("secret");
    login.tls = WireTLS::disable;
    login.timeout = 5;
    try {
        const std::unique_ptr<MySQLSession> session = MySQLSession::open(login, wire);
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
