// A feed's body: read into entries, or refused as no feed; never a crash,
// and never an expansion beyond the body's own size.
#include "FuzzInput.h"
#include "Services/Feeds/FeedParser.h"
#include "Support/WebError.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const Feed feed = FeedParser::parse(FuzzInput::bytes(data, size));
        qsizetype total = 0;
        for (const Feed::Entry &entry : feed.entries)
            total += entry.id().size() + entry.summary().value_or(QString()).size() + entry.content().value_or(QString()).size();
        // Only the re-escaping of XHTML content grows text (a quote becomes six
        // characters); no entity may grow it beyond that.
        if (total > qsizetype(size) * 6 + 64)
            std::abort();
    } catch (const WebError &) {
    }
    return 0;
}
