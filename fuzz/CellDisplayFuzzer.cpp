// Cells as services send them (the first byte picks the column type), shown
// in a fixed zone and a zone with daylight saving, and through a title.
#include "Connectors/CellDisplay.h"
#include "FuzzInput.h"

#include <QtCore/QTimeZone>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QStringList types{
        QStringLiteral("date"),          QStringLiteral("time"),          QStringLiteral("timestamp_ntz"),
        QStringLiteral("timestamp_ltz"), QStringLiteral("timestamp_tz"),  QStringLiteral("databricks:timestamp"),
        QStringLiteral("text"),          QStringLiteral("fixed"),
    };
    if (size == 0)
        return 0;
    const QString type = types[data[0] % types.size()];
    const ResultCell cell = FuzzInput::text(data + 1, size - 1);
    CellFormatter::display(cell, type, QTimeZone::utc());
    CellFormatter::display(cell, type, QTimeZone("Asia/Kathmandu"));
    TitleTemplate::render(QStringLiteral("{A} at {b}"), {ResultColumn(QStringLiteral("a"), type)}, {cell},
                          QTimeZone("America/Sao_Paulo"));
    return 0;
}
