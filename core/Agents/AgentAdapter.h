#pragma once
// The interface one coding agent's adapter implements: how its program is
// started, resumed, reopened, installed and probed, where it keeps its data
// and how its own session logs read. Adapters are stateless constants.

#include "Agents/AgentConversation.h"
#include "Connectors/AgentKind.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

struct AgentRecord;
class JSONObject;

struct AgentInstallOption {
    QString title;
    QString command;  // the shell command line that installs the program
    QString requires_; // the tool it needs on the PATH

    const QString &id() const { return title; }
    bool operator==(const AgentInstallOption &) const = default;
};

struct AgentAccount {
    enum class Kind { signedIn, signedOut, unknown };
    Kind kind = Kind::unknown;
    QString account; // signedIn

    static AgentAccount signedIn(QString text) { return {Kind::signedIn, std::move(text)}; }
    static AgentAccount signedOut() { return {Kind::signedOut, {}}; }
    static AgentAccount unknown() { return {Kind::unknown, {}}; }
    bool operator==(const AgentAccount &) const = default;
};

using AgentEnvironment = QHash<QString, QString>;

class AgentAdapter {
public:
    virtual ~AgentAdapter() = default;

    virtual QString name() const = 0;
    virtual QString shortName() const = 0;
    virtual QString maker() const = 0;
    virtual QString command() const = 0;
    virtual bool takesSessionID() const { return false; }
    virtual QStringList autoArguments() const = 0;
    virtual QString mode() const = 0;
    virtual QStringList launchArguments(const QString &prompt, const QString &sessionID) const = 0;
    virtual QStringList resumeArguments(const std::optional<QString> &sessionID) const = 0;
    virtual QStringList reading(const QString &folder, const QStringList &arguments) const
    {
        Q_UNUSED(folder);
        return arguments;
    }
    virtual QList<AgentInstallOption> installOptions() const = 0;
    virtual QUrl docsURL() const = 0;
    virtual std::optional<QString> accountExecutable() const { return std::nullopt; }
    virtual QStringList accountArguments() const = 0;
    virtual std::optional<QStringList> signInArguments() const { return std::nullopt; }
    virtual AgentAccount account(const QString &output, qint32 exitCode) const = 0;
    virtual QString folder(const AgentEnvironment &environment, const QString &home) const = 0;
    virtual AgentReading read(const AgentRecord &record, const QString &folder, const QSet<QString> &claimed,
                              bool alone, const std::optional<QString> &known, const QDateTime &now) const = 0;
    virtual bool writesPendingCalls() const { return true; }
    virtual QString interruptKey() const { return QString(QChar(27)); }
    virtual std::optional<QString> conversationFile(const AgentRecord &record, const QString &folder,
                                                    const std::optional<QString> &known) const = 0;
    virtual void append(QByteArrayView bytes, AgentConversation &conversation) const = 0;
    virtual std::optional<AgentConversation> conversation(const QString &file) const
    {
        Q_UNUSED(file);
        return std::nullopt;
    }
    virtual JSONObject reply(const QString &text) const = 0;
    virtual QStringList conversationFiles(const QString &folder, const QDateTime &since) const = 0;
    virtual void summarize(QByteArrayView bytes, const QString &file, AgentConversationSummary &summary) const = 0;
    virtual std::optional<AgentActivity> activity(const AgentConversationSummary &summary,
                                                  const QString &folder) const = 0;
    virtual QHash<QString, qint32> runningConversations(const QString &folder) const
    {
        Q_UNUSED(folder);
        return {};
    }
    virtual bool reportsRunningConversations() const { return false; }
    virtual QStringList processNames() const { return {command()}; }
    virtual QStringList reopenArguments(const QString &conversationID) const = 0;

    // reply(text) as one line of compact JSON with sorted keys, no line end.
    QString replyLine(const QString &text) const;
};

namespace AgentAdapters {

// The adapter of a kind. Adapters hold only constants, so one shared
// instance per kind serves every caller on every thread.
const AgentAdapter &adapter(AgentKind kind);

// "Set it up in General › AI Agents, or install it with: " + the first
// install option's command.
QString installHint(AgentKind kind);

// The first "1.2", "1.2.3" or "1.2.3-beta.2" in a version command's output.
std::optional<QString> version(const QString &output);

} // namespace AgentAdapters
