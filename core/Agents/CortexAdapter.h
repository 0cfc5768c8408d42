/*
 * Describes one command-line agent to code that works through the AgentAdapter interface. Labels
 * and fixed arguments are answered inline, while launching, locating a conversation and parsing it
 * are declared for separate definition. The class declares no data members, so what a call needs,
 * such as the record, the folder or an already known file, comes in as arguments.
 */
#pragma once
// Cortex Code: asks before it acts; its conversations are found afterwards
// by working folder, start time and the brief, or, when it is the only live
// session of its kind, by folder and time alone.

#include "Agents/AgentAdapter.h"

class CortexAdapter final : public AgentAdapter {
public:
    QString name() const override { return QStringLiteral("Cortex Code"); }
    QString shortName() const override { return QStringLiteral("Cortex"); }
    QString maker() const override { return QStringLiteral("Snowflake Inc."); }
    QString command() const override { return QStringLiteral("cortex"); }
    // Empty on purpose of the mode: this agent is launched without flags that would let it act
    // unasked, which matches the text mode() returns.
    QStringList autoArguments() const override { return {}; }
    QString mode() const override { return QStringLiteral("asks before it acts"); }
    QStringList launchArguments(const QString &prompt, const QString &sessionID) const override;
    QStringList resumeArguments(const std::optional<QString> &sessionID) const override;
    QList<AgentInstallOption> installOptions() const override;
    QUrl docsURL() const override;
    // The text these arguments make the command print is the kind of output account() takes, so
    // the two have to change together.
    QStringList accountArguments() const override { return {QStringLiteral("connections"), QStringLiteral("list")}; }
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
    QStringList reopenArguments(const QString &conversationID) const override;

    // Static and keyed on a file path, so it can be called without an adapter object; the overload
    // above takes a summary and a folder instead.
    static AgentActivity activity(const QString &historyFile);
};
