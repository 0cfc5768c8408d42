#pragma once
// What the bar's conversation panel shows of one agent's log: the rows with
// identities that stay with their entries, whether earlier entries can be
// read and are being read, and the header's words. It follows a reader of
// the conversation library while the panel is shown. The header's window
// button and the reply field are there only when the agent's process is
// known (its terminal can be brought forward and typed into).

#include "Bar/BarModel.h"
#include "Bar/ConversationReader.h"
#include "Inbox/ReplyDraft.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>

class BarConversationModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the bar for one agent")
    Q_PROPERTY(QString kind READ kind CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    // The status dot's colour.
    Q_PROPERTY(QColor statusColor READ statusColor CONSTANT)
    Q_PROPERTY(QString replyPrompt READ replyPrompt CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // Each: identity, kind, text, spans, title, detail, outcome.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(qint64 first READ first NOTIFY changed)
    Q_PROPERTY(bool hasEarlier READ hasEarlier NOTIFY changed)
    Q_PROPERTY(bool readingEarlier READ readingEarlier NOTIFY changed)
    // Empty without a window to show.
    Q_PROPERTY(QString openTitle READ openTitle CONSTANT)
    // None without a way to send words.
    Q_PROPERTY(ReplyDraft *reply READ reply CONSTANT)
public:
    struct Actions {
        std::function<void()> open; // "Show its window"
        ReplyDraft::Send send;
        std::function<void()> close;
    };
    BarConversationModel(BarModel::Agent agent, ConversationReader *reader, Actions actions = {},
                         QObject *parent = nullptr);

    QString kind() const { return m_agent.kind; }
    QString title() const { return m_agent.title; }
    // The kind's name, the project and the status word, joined by " · ".
    QString subtitle() const;
    QColor accent() const;
    QColor statusColor() const;
    // "Message Claude in its terminal…".
    QString replyPrompt() const;
    bool loading() const;
    QVariantList rows() const;
    qint64 first() const;
    bool hasEarlier() const;
    bool readingEarlier() const;

    Q_INVOKABLE void shown();
    Q_INVOKABLE void hidden();
    Q_INVOKABLE void readEarlier();
    Q_INVOKABLE void openWindow();
    Q_INVOKABLE void close();

    QString openTitle() const;
    ReplyDraft *reply() const { return m_reply; }

Q_SIGNALS:
    void changed();

private:
    BarModel::Agent m_agent;
    QPointer<ConversationReader> m_reader;
    Actions m_actions;
    ReplyDraft *m_reply = nullptr;
};
