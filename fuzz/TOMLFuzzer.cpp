// Snowflake's connections.toml and config.toml, which other tools write.
#include "FuzzInput.h"
#include "SQL/TOML.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const TOMLDocument document(FuzzInput::text(data, size));
    document.table({});
    return 0;
}
