#pragma once
// The application's diagnostic lines, one logger per area. The core library
// writes none: whatever of its errors is worth a line is logged here by the
// caller. Lines go to the systemd journal when it runs, else to standard
// error, always under the release identity.

#include <QtCore/QLoggingCategory>
#include <QtCore/QString>

namespace Log {

const QLoggingCategory &watch();
const QLoggingCategory &notch();
// The notch window's own details: the same "notch" category, at debug level.
const QLoggingCategory &usage();
const QLoggingCategory &sessions();

// The fixed subsystem every line carries: the release bundle identifier,
// also in development builds.
QString subsystem();

// What a line shows in place of a detail that must stay out of the log
// (the error text of a failed check may quote data or a token).
QString privateText(const QString &detail);

// Routes the three categories to the journal (or standard error); lines of
// other categories keep going where they went before.
void install();

// One formatted line of a category as standard error shows it; exposed so
// the format can be tested without a journal.
QString stderrLine(QtMsgType type, const QString &category, const QString &message);

} // namespace Log
