#pragma once
// A usage or local-runtime reading as the island's cell: its windows as the
// card's rows (label and reset time, bar, the summary with its pace; money
// rows with their amounts), its status and block lines, and the richer
// sections of a model or an agent account. Pure: reads only its arguments.

#include "Notch/NotchCell.h"
#include "Usage/ProviderSnapshot.h"

namespace UsageCells {

struct Reading {
    QDateTime now;
    UsageCalendar calendar;
    ResetTimeFormat resetFormat = ResetTimeFormat::automatic;
    bool showsPace = false;
};

NotchRow row(const LimitWindow &window, Fidelity fidelity, const Reading &reading);
NotchCell cell(const ProviderSnapshot &snapshot, const Reading &reading);
// The glyph name the island draws for a cell: a provider id, a symbol, or a
// model family's own name (never another brand's mark).
QString glyphName(const ProviderGlyph &glyph);

} // namespace UsageCells
