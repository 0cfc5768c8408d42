/*
 * Gives QML the picker's raw strings and the colour of a stored one by delegating to
 * AccentColorChoice, so no colour is decided here.
 */
#include "Theme/Accent.h"

#include "Theme/AccentColorChoice.h"

QStringList Accent::allCases() const
{
    QStringList raws;
    for (const AccentColorChoice &choice : AccentColorChoice::allCases())
        raws << choice.rawValue();
    return raws;
}

QColor Accent::colorOf(const QString &raw, bool dark, const QColor &systemAccent, const QColor &fallback) const
{
    const auto choice = AccentColorChoice::fromRaw(raw);
    return choice ? choice->color(dark, systemAccent) : fallback;
}

#include "moc_Accent.cpp"
