// The paths of HTTP monitors (first line) applied to a JSON answer (the rest).
#include "FuzzInput.h"
#include "Support/JSONPath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QString> parts = FuzzInput::parts(data, size, 2);
    try {
        const JSONPath path(parts[0]);
        path.description();
        if (const std::optional<JSONValue> value = JSONValue::parse(parts[1].toUtf8())) {
            path.matches(*value);
            path.first(*value);
        }
    } catch (const std::exception &) {
    }
    return 0;
}
