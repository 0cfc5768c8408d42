// Monitor files as a user (or a tool) may write them: parsed, and one header
// setting rewritten, which must leave the query untouched.
#include "FuzzInput.h"
#include "Watch/WatchFileParser.h"

#include <QtCore/QTimeZone>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = FuzzInput::text(data, size);
    const WatchFileResult result = WatchFileParser::parse(QStringLiteral("fuzz.sql"), text, QTimeZone::utc());
    const QString paused = WatchFileParser::setting(QStringLiteral("paused"), QStringLiteral("yes"), text);
    if (const auto *definition = std::get_if<WatchDefinition>(&result)) {
        if (!paused.endsWith(definition->body))
            std::abort();
    }
    WatchFileParser::setting(QStringLiteral("paused"), std::nullopt, paused);
    return 0;
}
