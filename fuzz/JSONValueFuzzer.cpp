// JSON answers of hosted services: parsed, written back and parsed again,
// which must give the same value.
#include "FuzzInput.h"
#include "Support/JSONValue.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<JSONValue> value = JSONValue::parse(FuzzInput::bytes(data, size));
    if (!value)
        return 0;
    const std::optional<JSONValue> again = JSONValue::parse(value->data());
    if (!again || !(*again == *value))
        std::abort();
    return 0;
}
