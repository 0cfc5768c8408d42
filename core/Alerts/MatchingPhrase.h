#pragma once
// "12 matching emails": a count of matching rows in a monitor's own noun.

#include "Connectors/Connectors.h"

#include <QtCore/QString>

// The count, "matching" and the noun's word for the count, the word said once
// when the noun already begins with it ("matching email").
QString matchingPhrase(const MonitorKind::Noun &noun, qint64 count);
