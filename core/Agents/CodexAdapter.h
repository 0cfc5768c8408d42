/*
 * Declares how Codex is started, asked for its sign-in state and matched to its rollout logs. The
 * fixed names and arguments are inline; the search and the parsing are declared here. read()
 * supplies the conversation and its state for a live session, while conversationFiles(),
 * summarize() and append() work on logs already written. The class declares no fields, so anything
 * remembered between calls, such as a known file, is passed back in by the caller.
 */
#pragma once
// Codex: started without a conversation id; its rollout log is found
// afterwards by working folder, start time and the session's brief.

#include "Agents/AgentAdapter.h"

// Overrides neither takesSessionID nor reportsRunningConversations, so the base class answers
// both.
class CodexAdapter final : public AgentAdapter {
public:
    QString name() const override { return QStringLiteral("Codex"); }
    QString shortName() const override { return QStringLiteral("Codex"); }
    QString maker() const override { return QStringLiteral("OpenAI"); }
    QString command() const override { return QStringLiteral("codex"); }
    QStringList autoArguments() const override;
    QString mode() const override { return QStringLiteral("auto mode"); }
    QStringList launchArguments(const QString &prompt, const QString &sessionID) const override;
    QStringList resumeArguments(const std::optional<QString> &sessionID) const override;
    QStringList reading(const QString &folder, const QStringList &arguments) const override;
    QList<AgentInstallOption> installOptions() const override;
    QUrl docsURL() const override { return QUrl(QStringLiteral("https://github.com/openai/codex")); }
    QStringList accountArguments() const override { return {QStringLiteral("login"), QStringLiteral("status")}; }
    // Differs from accountArguments by the missing "status": that word turns signing in into a
    // mere query.
    std::optional<QStringList> signInArguments() const override { return QStringList{QStringLiteral("login")}; }
    AgentAccount account(const QString &output, qint32 exitCode) const override;
    QString folder(const AgentEnvironment &environment, const QString &home) const override;
    // The implementation ignores alone: without a match on the brief it leaves the reading empty.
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
    QStringList reopenArguments(const QString &conversationID) const override;

    // window is in bytes, counted from the end of the file. Shared by read() and the summary
    // overload above.
    static std::optional<AgentActivity> activity(const QString &file, quint64 window);
    static QString text(const JSONObject &payload);
    // Meant for raw tool input that is not JSON; on nothing, append() keeps the raw text.
    static std::optional<QString> command(const QString &text);
};
