// The four schedule words of a monitor header (every, active, at, once, one
// per line): read, described, and run forward strictly in order.
#include "Connectors/Schedule.h"
#include "FuzzInput.h"

#include <QtCore/QTimeZone>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QString> parts = FuzzInput::parts(data, size, 4);
    const auto word = [&](int i) { return parts[i].isEmpty() ? std::nullopt : std::optional<QString>(parts[i]); };
    try {
        const Schedule::Parsed parsed = Schedule::parse(word(0), word(1), word(2), word(3));
        parsed.schedule.describe();
        parsed.schedule.gap();
        const QTimeZone zone("America/New_York");
        QDateTime after(QDate(2025, 11, 2), QTime(5, 0), QTimeZone::utc());
        for (const QDateTime &next : parsed.schedule.nextRuns(after, 4, zone)) {
            if (!(next > after))
                std::abort();
            after = next;
        }
    } catch (const std::exception &) {
    }
    return 0;
}
