#pragma once
// The colours and letters of the small item views: a tone's colour, a
// label chip's colours from the service's colour text, and a person's
// initial.

#include "Connectors/Items.h"

#include <QtGui/QColor>

#include <optional>

namespace ItemAtoms {

QColor toneColor(ItemDetail::Tone tone);

// Six characters read as one base-16 number: six hex digits, or "+" and
// five, or "-00000". Anything else (a leading "#" included) gives none.
std::optional<quint32> labelHex(const std::optional<QString> &color);

struct ChipColors {
    QColor fill;   // the tint at 0.18, else the control fill
    QColor border; // the tint at 0.45, else the control edge
    QColor ink;    // the tint mixed 45 % toward white, else secondary ink
    bool tinted = false;
};
ChipColors chipColors(const ItemDetail::Label &label);

// The first user-perceived character of the name, in upper case.
QString initial(const QString &name);

} // namespace ItemAtoms
