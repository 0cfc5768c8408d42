#pragma once
// The text the editor saves for a monitor file it opened: the file as it was,
// with only the header settings the user changed rewritten and the query
// body replaced only when the query itself changed. Hand-written spacing,
// comments, key spellings, line endings and lines the parser does not know
// stay byte for byte; a file saved unchanged is written back unchanged.

#include "Watch/MonitorDrafts.h"

#include <QtCore/QMap>
#include <QtCore/QString>

namespace MonitorFileText {

// The header settings the draft writes, key to value.
QMap<QString, QString> settings(const MonitorDraft &draft);

// `original` is the file's text as opened, `start` the draft read from it and
// `current` the draft as it would be saved now.
QString merged(const QString &original, const MonitorDraft &start, const MonitorDraft &current);

} // namespace MonitorFileText
