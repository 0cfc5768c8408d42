#pragma once
// The island's cells for an expiring connector token, a running mute and
// the monitors that did not fit. Pure: they read only their arguments.

#include "Notch/NotchCell.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

struct MuteWindow;
struct TokenReminder;

namespace NotchCells {
// `providerName` is the provider's display name (its id when unknown).
NotchCell token(const TokenReminder &reminder, const QString &providerName, const QTimeZone &zone);
NotchCell mute(const MuteWindow &window, const QDateTime &now, const QTimeZone &zone);
NotchCell more(int hidden);
// A provider's glyph: the snowflake for Snowflake, else its mark.
QString providerGlyph(const QString &provider);
} // namespace NotchCells
