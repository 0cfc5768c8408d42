#pragma once
// Which screen carries the island or the bar ("notchDisplay": a screen id,
// or empty for the main screen) and whether the island or the bar is the
// surface ("notchStyle").

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <optional>

struct NotchDisplay {
    static constexpr const char *key = "notchDisplay";
    std::optional<QString> id; // none: the main screen

    static NotchDisplay saved(const std::optional<QString> &text)
    {
        return text && !text->isEmpty() ? NotchDisplay{*text} : NotchDisplay{};
    }
    QString savedText() const { return id.value_or(QString()); }
    bool operator==(const NotchDisplay &) const = default;

    // The screen with that id, else the first screen; none without screens.
    template <typename Screen>
    std::optional<Screen> screen(const QList<Screen> &screens,
                                 const std::function<std::optional<QString>(const Screen &)> &idOf) const
    {
        if (id)
            for (const Screen &s : screens)
                if (const auto found = idOf(s); found && *found == *id)
                    return s;
        if (screens.isEmpty())
            return std::nullopt;
        return screens.first();
    }
};

enum class NotchStyle { inbox, rings };

namespace NotchStyles {
inline constexpr const char *key = "notchStyle";
inline NotchStyle saved(const std::optional<QString> &text)
{
    return text && *text == QStringLiteral("rings") ? NotchStyle::rings : NotchStyle::inbox;
}
} // namespace NotchStyles
