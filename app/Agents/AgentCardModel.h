#pragma once
// The agent card: one session as a conversation. Its header (mark, name,
// subject line, switcher, mode), its transcript rows with the status line
// and the question box, its footer (reply field, Interrupt, End and the
// alert's buttons) and the height it asks the notch for. The card holds the
// id and the typed draft only; the rest is read from the hub, the session's
// chat and the watch center whenever one of them publishes.

#include "Agents/AgentQuestionBox.h"
#include "Agents/AgentViews.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtGui/QColor>

class AgentCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString sessionId READ sessionId WRITE setSessionId NOTIFY changed)
    Q_PROPERTY(bool embedded MEMBER m_embedded NOTIFY changed)
    // The host picks the choice itself (the inbox, through its undo): the
    // card then only tells `answered` and leaves the chat alone.
    Q_PROPERTY(bool hostAnswers MEMBER m_hostAnswers NOTIFY changed)
    Q_PROPERTY(bool hasRecord READ hasRecord NOTIFY changed)
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString agentName READ agentName NOTIFY changed)
    Q_PROPERTY(QString subjectTitle READ subjectTitle NOTIFY changed)
    Q_PROPERTY(QString what READ what NOTIFY changed)
    Q_PROPERTY(QString when READ when NOTIFY changed)
    Q_PROPERTY(QString mode READ mode NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(bool hasAccent READ hasAccent NOTIFY changed)
    Q_PROPERTY(int siblingCount READ siblingCount NOTIFY changed)
    Q_PROPERTY(QString counter READ counter NOTIFY changed)
    Q_PROPERTY(QString firstMessage READ firstMessage NOTIFY changed)
    // Each: kind ("said", "reply", "action"), text, spans, arriving, title,
    // detail, outcome ("pending", "done", "failed").
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
    // "waiting", "failed", "working", "ended" or "".
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    Q_PROPERTY(QString workingWords READ workingWords NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(bool offersResume READ offersResume NOTIFY changed)
    Q_PROPERTY(AgentQuestionBox *questionBox READ questionBox NOTIFY questionBoxChanged)
    Q_PROPERTY(bool showsFooter READ showsFooter NOTIFY changed)
    Q_PROPERTY(bool takesWords READ takesWords NOTIFY changed)
    Q_PROPERTY(QString replyPrompt READ replyPrompt NOTIFY changed)
    Q_PROPERTY(bool offersInterrupt READ offersInterrupt NOTIFY changed)
    Q_PROPERTY(bool offersEnd READ offersEnd NOTIFY changed)
    // "resolved", "new", "acknowledged" or "".
    Q_PROPERTY(QString alertPart READ alertPart NOTIFY changed)
    Q_PROPERTY(QString draft MEMBER m_draft NOTIFY draftChanged)
public:
    explicit AgentCardModel(QObject *parent = nullptr);
    ~AgentCardModel() override;

    QString sessionId() const { return m_id.isNull() ? QString() : m_id.toString(QUuid::WithoutBraces); }
    void setSessionId(const QString &id);

    bool hasRecord() const { return m_record.has_value(); }
    QString kind() const;
    QString agentName() const;
    QString subjectTitle() const;
    QString what() const;
    QString when() const;
    QString mode() const;
    QColor accent() const;
    bool hasAccent() const;
    int siblingCount() const { return int(m_siblings.size()); }
    QString counter() const;
    QString firstMessage() const;
    QVariantList entries() const;
    QString statusLine() const;
    QString workingWords() const;
    QString problem() const { return m_state.message; }
    bool offersResume() const;
    AgentQuestionBox *questionBox() const { return m_box; }
    bool showsFooter() const;
    bool takesWords() const;
    QString replyPrompt() const;
    bool offersInterrupt() const;
    bool offersEnd() const { return m_state.runs(); }
    QString alertPart() const;

    // The height the card asks for with its transcript's measured height.
    Q_INVOKABLE double contentHeight(double transcriptHeight) const;
    // The switcher's neighbours.
    Q_INVOKABLE QString previousSession() const;
    Q_INVOKABLE QString nextSession() const;
    // Sends the draft; it is cleared only when the chat took it.
    Q_INVOKABLE bool send();
    Q_INVOKABLE void interrupt();
    Q_INVOKABLE void end();
    Q_INVOKABLE void resume();
    Q_INVOKABLE void acknowledge();
    Q_INVOKABLE void resolve();
    // The card came on screen or went away: the chat follows the session
    // while some card holds it; a standing focus request is fulfilled.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();

Q_SIGNALS:
    void changed();
    void draftChanged();
    void questionBoxChanged();
    // The menu came or went, or entries were added: scroll to the end.
    void transcriptGrew();
    // A choice for a host that answers the menu itself (the inbox).
    void answered(int number);

private:
    void refresh();
    void attachChat();
    std::optional<AgentAlertFact> alert() const;

    QUuid m_id;
    bool m_embedded = false;
    bool m_hostAnswers = false;
    bool m_holding = false;
    std::optional<AgentRecord> m_record;
    AgentState m_state;
    QList<QUuid> m_siblings;
    QPointer<AgentChatViewing> m_chat;
    AgentConversation m_conversation;
    std::optional<AgentMenu> m_menu;
    AgentQuestionBox *m_box = nullptr;
    QString m_draft;
};
