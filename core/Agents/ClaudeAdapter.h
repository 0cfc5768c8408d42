/*
 * Describes the Claude Code command line tool through the AgentAdapter interface: the arguments
 * that start, resume or reopen it, the query for its sign-in state, and the reading of its
 * conversation files. Short fixed answers stand inline, while the answers that need work are
 * declared here. The static helpers at the end serve the register of running conversations, from
 * finding an entry to turning it into a state and testing a process id. The class declares no
 * fields, and its overrides are const, so what a call needs comes in as arguments.
 */
#pragma once
// Claude Code: the one agent to which the system hands the conversation id
// itself, and which registers its running conversations in its own files.

#include "Agents/AgentAdapter.h"

class ClaudeAdapter final : public AgentAdapter {
public:
    QString name() const override { return QStringLiteral("Claude Code"); }
    QString shortName() const override { return QStringLiteral("Claude"); }
    QString maker() const override { return QStringLiteral("Anthropic"); }
    QString command() const override { return QStringLiteral("claude"); }
    bool takesSessionID() const override { return true; }
    // Flag and value are two separate list entries and must stay next to each other in this order.
    QStringList autoArguments() const override { return {QStringLiteral("--permission-mode"), QStringLiteral("auto")}; }
    QString mode() const override { return QStringLiteral("auto mode"); }
    QStringList launchArguments(const QString &prompt, const QString &sessionID) const override;
    QStringList resumeArguments(const std::optional<QString> &sessionID) const override;
    QStringList reading(const QString &folder, const QStringList &arguments) const override;
    QList<AgentInstallOption> installOptions() const override;
    QUrl docsURL() const override;
    QStringList accountArguments() const override
    {
        // Asks for JSON; account() takes the text output together with the exit code.
        return {QStringLiteral("auth"), QStringLiteral("status"), QStringLiteral("--json")};
    }
    std::optional<QStringList> signInArguments() const override
    {
        // The list type is spelled out because the return type is an optional around a list.
        return QStringList{QStringLiteral("auth"), QStringLiteral("login")};
    }
    AgentAccount account(const QString &output, qint32 exitCode) const override;
    QString folder(const AgentEnvironment &environment, const QString &home) const override;
    AgentReading read(const AgentRecord &record, const QString &folder, const QSet<QString> &claimed, bool alone,
                      const std::optional<QString> &known, const QDateTime &now) const override;
    std::optional<QString> conversationFile(const AgentRecord &record, const QString &folder,
                                            const std::optional<QString> &known) const override;
    void append(QByteArrayView bytes, AgentConversation &conversation) const override;
    JSONObject reply(const QString &text) const override;
    QStringList conversationFiles(const QString &folder, const QDateTime &since) const override;
    void summarize(QByteArrayView bytes, const QString &file, AgentConversationSummary &summary) const override;
    std::optional<AgentActivity> activity(const AgentConversationSummary &summary,
                                          const QString &folder) const override;
    QHash<QString, qint32> runningConversations(const QString &folder) const override;
    // Must agree with runningConversations above: true promises that its answer means something.
    bool reportsRunningConversations() const override { return true; }
    QStringList reopenArguments(const QString &conversationID) const override;

    // The register entry of a conversation, or nothing.
    static std::optional<JSONObject> registered(const QString &conversationID, const QString &folder);
    // Overload that works on one register entry, such as registered() yields, and not on a summary
    // of the conversation file.
    static std::optional<AgentActivity> activity(const JSONObject &entry);
    // Signal 0 reaches it, or is refused only for lack of permission.
    static bool isAlive(qint32 pid);
};
