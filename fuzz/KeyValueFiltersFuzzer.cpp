// The key:value filter words of monitor queries.
#include "Connectors/KeyValueFilters.h"
#include "FuzzInput.h"
#include "SQL/SQLServerError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A refusal thrown as a std::exception is an accepted outcome, so an input fails here only by
    // a crash, a hang or an exception of another type. The two lookups run only when parsing
    // succeeded.
    try {
        const KeyValueFilters filters = KeyValueFilters::parse<SQLServerError>(
            FuzzInput::text(data, size), {QStringLiteral("program"), QStringLiteral("port"), QStringLiteral("user")},
            {QStringLiteral("program")}, {QStringLiteral("mine")}, QStringLiteral("port:5432"));
        filters.first(QStringLiteral("port"));
        filters.items(QStringLiteral("user"), {QStringLiteral("me"), QStringLiteral("root")});
    } catch (const std::exception &) {
    }
    return 0;
}
