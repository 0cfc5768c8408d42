/*
 * Presents Cursor's command-line agent through the AgentAdapter interface, with fixed texts and
 * arguments inline and the work on files left to methods defined out of line. A run starts from
 * launchArguments(), read() then links it to a conversation, and append() or summarize() process
 * that conversation's bytes. The class declares no data members; records, folders and known paths
 * are passed in on each call.
 */
#pragma once
// Cursor CLI: started without a conversation id; its transcript is found
// afterwards by the brief, and its last line tells whether its turn ended.

#include "Agents/AgentAdapter.h"

class CursorAdapter final : public AgentAdapter {
public:
    QString name() const override { return QStringLiteral("Cursor CLI"); }
    QString shortName() const override { return QStringLiteral("Cursor"); }
    QString maker() const override { return QStringLiteral("Anysphere"); }
    QString command() const override { return QStringLiteral("cursor-agent"); }
    // Shared by launchArguments() and resumeArguments(), so a flag added here reaches both new and
    // resumed runs, but not reopenArguments().
    QStringList autoArguments() const override { return {QStringLiteral("--auto-review")}; }
    // Character code 3 is what a terminal sends for Ctrl+C.
    QString interruptKey() const override { return QString(QChar(3)); }
    QString mode() const override { return QStringLiteral("auto mode"); }
    QStringList launchArguments(const QString &prompt, const QString &sessionID) const override;
    QStringList resumeArguments(const std::optional<QString> &sessionID) const override;
    QStringList reading(const QString &folder, const QStringList &arguments) const override;
    QList<AgentInstallOption> installOptions() const override;
    QUrl docsURL() const override { return QUrl(QStringLiteral("https://cursor.com/docs/cli/overview")); }
    // The output of this subcommand is what account() searches for its "Logged in as" and "not
    // logged in" phrases.
    QStringList accountArguments() const override { return {QStringLiteral("status")}; }
    std::optional<QStringList> signInArguments() const override { return QStringList{QStringLiteral("login")}; }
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
    // Two names are listed, so a process may be called something other than what command()
    // returns.
    QStringList processNames() const override { return {QStringLiteral("cursor-agent"), QStringLiteral("agent")}; }
    QStringList reopenArguments(const QString &conversationID) const override;

    // Returns nothing for an unsafe id or when no project holds the transcript.
    static std::optional<QString> transcript(const QString &id, const QString &folder);
    // Reads the file anew on each call; the summary overload delegates to it.
    static AgentActivity activity(const QString &file);
};
