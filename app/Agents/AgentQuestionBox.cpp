/*
 * Turns a menu and the step it is about into the texts and buttons of the question box, and key
 * presses into moves or picks. The highlight is a choice's number, taken from the user's cursor or
 * else from the menu. Moving and hovering set the cursor and emit changed(); Return and digits
 * emit chosen() and leave the cursor alone.
 */
#include "Agents/AgentQuestionBox.h"

#include <QtCore/QVariantMap>

// The choices are read from the member, not from the moved-from parameter, so m_menu must stay
// declared before m_offered.
AgentQuestionBox::AgentQuestionBox(AgentMenu menu, std::optional<AgentConversation::Action> about, QObject *parent)
    : QObject(parent), m_menu(std::move(menu)), m_about(std::move(about)), m_offered(m_menu.offered())
{
}

QString AgentQuestionBox::question() const
{
    if (m_menu.question)
        return *m_menu.question;
    return m_about ? m_about->title : QString();
}

QString AgentQuestionBox::detail() const
{
    if (!m_about || !m_about->detail)
        return {};
    if (m_menu.question && *m_menu.question == *m_about->detail)
        return {};
    return *m_about->detail;
}

// At most three choices, each label at most 28 characters, numbers not counted. Three choices with
// a label of 37 are stacked.
bool AgentQuestionBox::sideBySide() const
{
    if (m_offered.size() > 3)
        return false;
    for (const AgentMenu::Choice &choice : m_offered)
        if (choice.label.size() >= 29)
            return false;
    return true;
}

QVariantList AgentQuestionBox::choices() const
{
    QVariantList list;
    for (const AgentMenu::Choice &choice : m_offered) {
        const bool marked = choice.number == highlighted();
        list.append(QVariantMap{
            {QStringLiteral("number"), choice.number},
            {QStringLiteral("text"), QString(QString::number(choice.number) + QStringLiteral(". ") + choice.label)},
            {QStringLiteral("highlighted"), marked},
        });
    }
    return list;
}

// An equal menu emits nothing, so repeated readings don't make the views update.
void AgentQuestionBox::setMenu(AgentMenu menu)
{
    if (menu == m_menu)
        return;
    m_menu = std::move(menu);
    m_offered = m_menu.offered();
    Q_EMIT changed();
}

// Steps by position, since numbers may have gaps: with 1, 2 and 4 offered and 2 highlighted, a
// step of 1 gives 4. The ends don't wrap.
bool AgentQuestionBox::move(int step)
{
    if (m_offered.isEmpty())
        return false;
    qsizetype position = -1;
    for (qsizetype i = 0; i < m_offered.size(); ++i)
        if (m_offered[i].number == highlighted())
            position = i;
    if (position < 0)
        return false;
    const qsizetype next = position + step;
    if (next < 0 || next >= m_offered.size())
        return false;
    m_cursor = m_offered[next].number;
    Q_EMIT changed();
    return true;
}

bool AgentQuestionBox::pressReturn()
{
    Q_EMIT chosen(highlighted());
    return true;
}

// Takes exactly one digit that is an offered number; "12" fails on its length, and "7" among three
// choices is left unhandled.
bool AgentQuestionBox::pressDigit(const QString &characters)
{
    bool ok = false;
    const int number = characters.toInt(&ok);
    if (!ok || characters.size() != 1 || !characters.front().isDigit())
        return false;
    for (const AgentMenu::Choice &choice : m_offered)
        if (choice.number == number) {
            Q_EMIT chosen(number);
            return true;
        }
    return false;
}

// Shares the cursor with the arrow keys, so the last of the two wins.
void AgentQuestionBox::hover(int number)
{
    if (m_cursor == number)
        return;
    m_cursor = number;
    Q_EMIT changed();
}

#include "moc_AgentQuestionBox.cpp"
