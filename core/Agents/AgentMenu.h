#pragma once
// Reads an agent's terminal screen: the choice menu it draws when it asks
// the owner something, the keys that answer it, and the working status line.
// Pure functions of the screen's text lines.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

struct AgentMenu {
    struct Choice {
        int number = 0;
        QString label;
        bool operator==(const Choice &) const = default;
    };

    std::optional<QString> question;
    QList<Choice> choices;
    int selected = 0;
    bool horizontal = false;

    // The menu at the bottom of the screen, when no more than `trailing`
    // non-empty lines stand below it.
    static std::optional<AgentMenu> parse(const QStringList &screen, int trailing);
    // Arrow keys from the selected choice to `number`, then Enter.
    QString keys(int number) const;
    // The choices worth buttons: Yes and No for a long approval menu.
    QList<Choice> offered() const;

    bool operator==(const AgentMenu &) const = default;
};

namespace AgentStatusLine {

// The working status ("Working…") from the last `within` lines, or nothing.
std::optional<QString> parse(const QStringList &screen, int within);

} // namespace AgentStatusLine
