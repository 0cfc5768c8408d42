/*
 * Holds the text of a reply and hands it to the send function, one delivery at a time. submit
 * marks the delivery as running and finish ends it, with an attempt number tying the two together.
 */
#include "Inbox/ReplyDraft.h"

#include <QtCore/QPointer>

namespace {

QString trimmed(const QString &text)
{
    return text.trimmed(); // white space and line breaks at both ends
}

} // namespace

ReplyDraft::ReplyDraft(QObject *parent) : QObject(parent) {}

void ReplyDraft::setDraft(const QString &draft)
{
    if (draft == m_draft)
        return;
    m_draft = draft;
    setRefused(false);
    Q_EMIT draftChanged();
}

void ReplyDraft::setRefused(bool refused)
{
    if (refused == m_refused)
        return;
    m_refused = refused;
    Q_EMIT refusedChanged();
}

bool ReplyDraft::canSend() const
{
    return !m_sending && !trimmed(m_draft).isEmpty();
}

bool ReplyDraft::submit()
{
    if (!canSend() || !m_send)
        return false;
    const QString sent = m_draft;
    const quint64 attempt = ++m_attempt;
    // Set before m_send runs, because the callback may come at once and finish ignores it when
    // nothing is being sent.
    m_sending = true;
    Q_EMIT sendingChanged();
    Q_EMIT draftChanged();
    QPointer<ReplyDraft> self(this);
    m_send(trimmed(sent), [self, attempt, sent](bool taken) {
        if (self)
            self->finish(attempt, sent, taken);
    });
    return true;
}

void ReplyDraft::finish(quint64 attempt, const QString &sent, bool taken)
{
    // A second callback for the same delivery, or one from an earlier attempt, is dropped here.
    if (attempt != m_attempt || !m_sending)
        return;
    m_sending = false;
    Q_EMIT sendingChanged();
    if (!taken) {
        setRefused(true);
        // canSend notifies through draftChanged, so it is emitted though the words stay the same.
        Q_EMIT draftChanged();
        return;
    }
    // Clear what was sent; what the user typed after it stays.
    if (m_draft.startsWith(sent))
        setDraft(m_draft.mid(sent.size()));
    else
        Q_EMIT draftChanged();
}

#include "moc_ReplyDraft.cpp"
