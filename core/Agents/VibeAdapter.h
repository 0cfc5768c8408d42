/*
 * Presents one command-line agent to the rest of the program through the AgentAdapter interface.
 * Names and fixed argument lists are answered inline, while the methods that find and read
 * conversations get what they work on as arguments. The class declares no data members and its
 * overrides are const, so nothing is carried from one call to the next.
 */
#pragma once
// Mistral Vibe: sessions kept as a message log or as a unified session
// folder; found afterwards by working folder, start time and the brief.

#include "Agents/AgentAdapter.h"

class VibeAdapter final : public AgentAdapter {
public:
    QString name() const override { return QStringLiteral("Mistral Vibe"); }
    QString shortName() const override { return QStringLiteral("Vibe"); }
    QString maker() const override { return QStringLiteral("Mistral AI"); }
    QString command() const override { return QStringLiteral("vibe"); }
    // Option and value are separate list items, so they reach the program as two arguments.
    QStringList autoArguments() const override { return {QStringLiteral("--agent"), QStringLiteral("accept-edits")}; }
    QString mode() const override { return QStringLiteral("asks before it runs commands"); }
    QStringList launchArguments(const QString &prompt, const QString &sessionID) const override;
    QStringList resumeArguments(const std::optional<QString> &sessionID) const override;
    QStringList reading(const QString &folder, const QStringList &arguments) const override;
    QList<AgentInstallOption> installOptions() const override;
    QUrl docsURL() const override { return QUrl(QStringLiteral("https://docs.mistral.ai/vibe/code/cli/")); }
    // Names the shell rather than the program from command(), so accountArguments() has to be
    // written as arguments for sh.
    std::optional<QString> accountExecutable() const override { return QStringLiteral("/bin/sh"); }
    QStringList accountArguments() const override;
    std::optional<QStringList> signInArguments() const override { return QStringList{QStringLiteral("--setup")}; }
    AgentAccount account(const QString &output, qint32 exitCode) const override;
    QString folder(const AgentEnvironment &environment, const QString &home) const override;
    AgentReading read(const AgentRecord &record, const QString &folder, const QSet<QString> &claimed, bool alone,
                      const std::optional<QString> &known, const QDateTime &now) const override;
    bool writesPendingCalls() const override { return false; }
    std::optional<QString> conversationFile(const AgentRecord &record, const QString &folder,
                                            const std::optional<QString> &known) const override;
    // Like summarize(), this fills an object the caller passes in, whereas conversation() returns
    // a new one or nothing.
    void append(QByteArrayView bytes, AgentConversation &conversation) const override;
    std::optional<AgentConversation> conversation(const QString &file) const override;
    JSONObject reply(const QString &text) const override;
    QStringList conversationFiles(const QString &folder, const QDateTime &since) const override;
    void summarize(QByteArrayView bytes, const QString &file, AgentConversationSummary &summary) const override;
    // May have no answer, unlike the static overload below, which takes a file and has to return
    // an activity in each case.
    std::optional<AgentActivity> activity(const AgentConversationSummary &summary,
                                          const QString &folder) const override;
    // The second name contains a space, so it has to be compared whole.
    QStringList processNames() const override { return {QStringLiteral("vibe"), QStringLiteral("Vibe CLI")}; }
    QStringList reopenArguments(const QString &conversationID) const override;

    static std::optional<QString> messages(const QString &id, const QString &folder);
    static AgentActivity activity(const QString &file);
};
