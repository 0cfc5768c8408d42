#pragma once
// The question box of the agent card: the choices of the menu on the
// agent's screen offered as buttons, the highlighted one, and what the arrow
// keys, Return and a digit do. The box keeps only the choice the user moved
// to; picking calls `chosen` with the choice's number.

#include "Agents/AgentConversation.h"
#include "Agents/AgentMenu.h"

#include <QtCore/QObject>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

class AgentQuestionBox : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the agent card")
    Q_PROPERTY(QString question READ question NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(bool sideBySide READ sideBySide NOTIFY changed)
    Q_PROPERTY(int highlighted READ highlighted NOTIFY changed)
    // Each: number, text ("❯ 1. Yes" or "  3. No"), highlighted.
    Q_PROPERTY(QVariantList choices READ choices NOTIFY changed)
public:
    AgentQuestionBox(AgentMenu menu, std::optional<AgentConversation::Action> about, QObject *parent = nullptr);

    // The question, else the pending step's title; empty when neither.
    QString question() const;
    // The step's detail, unless the question says the same.
    QString detail() const;
    bool sideBySide() const;
    // The cursor, else the terminal's own highlight.
    int highlighted() const { return m_cursor.value_or(m_menu.selected); }
    QVariantList choices() const;
    const QList<AgentMenu::Choice> &offered() const { return m_offered; }

    // A new reading of the same menu; the cursor stays.
    void setMenu(AgentMenu menu);

    // Key handling; each answers whether the key was handled.
    Q_INVOKABLE bool move(int step);
    Q_INVOKABLE bool pressReturn();
    Q_INVOKABLE bool pressDigit(const QString &characters);
    // The pointer entered a choice.
    Q_INVOKABLE void hover(int number);
    Q_INVOKABLE void click(int number) { Q_EMIT chosen(number); }

Q_SIGNALS:
    void changed();
    void chosen(int number);

private:
    AgentMenu m_menu;
    std::optional<AgentConversation::Action> m_about;
    QList<AgentMenu::Choice> m_offered;
    std::optional<int> m_cursor;
};
