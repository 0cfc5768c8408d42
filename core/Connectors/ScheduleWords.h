#pragma once
// The fixed English words with which schedules are shown to people.

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace ScheduleWords {

// plural stands alone ("weekdays", "Mondays"); singular follows "Every"
// ("weekday", "Monday").
enum class DayStyle { plural, singular };

// "Every 15 minutes", "Every hour", "Every 90 seconds".
QString every(double seconds);
// "a, b and c".
QString list(const QStringList &words);
// Nothing for every day.
std::optional<QString> days(const QSet<int> &days, DayStyle style);
// 545 gives "9:05".
QString time(int minutes);

} // namespace ScheduleWords
