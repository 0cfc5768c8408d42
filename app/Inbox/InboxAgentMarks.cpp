/*
 * Passes each call from QML straight to the InboxAgent rules, so the marks are defined in one
 * place.
 */
#include "Inbox/InboxAgentMarks.h"

#include "Inbox/InboxAgent.h"

QColor InboxAgentMarks::color(const QString &kind)
{
    return InboxAgent::markColor(kind);
}

QString InboxAgentMarks::sign(const QString &kind)
{
    return InboxAgent::markSign(kind);
}

QString InboxAgentMarks::symbol(const QString &kind)
{
    return InboxAgent::markSymbol(kind);
}

#include "moc_InboxAgentMarks.cpp"
