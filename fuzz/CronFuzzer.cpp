// Cron expressions of "-- at:" headers: read, described and run forward.
#include "Connectors/CronExpression.h"
#include "FuzzInput.h"

#include <QtCore/QTimeZone>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const CronExpression cron = CronExpression::parse(FuzzInput::text(data, size));
        cron.describe();
        const QDateTime start(QDate(2025, 3, 30), QTime(0, 30), QTimeZone::utc());
        cron.nextRun(start, QTimeZone("Europe/Berlin"));
    } catch (const std::exception &) {
    }
    return 0;
}
