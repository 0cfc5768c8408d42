// A stand-in for the coding agents' programs. It is copied under an agent's
// command name; it checks the exact arguments it gets, answers the account
// probe, writes its logs in that agent's layout, draws a permission menu and
// a working line, reads keys in raw mode and writes what it received to a
// trace file ($FAKE_AGENT_TRACE).

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include <csignal>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

// A variable that isn't set comes back empty, so the callers treat unset and empty alike.
QString env(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// Opens and closes the file for each line, so a test can read the trace while the program still
// runs. Without the variable nothing is traced.
void trace(const QByteArray &line)
{
    const QString path = env("FAKE_AGENT_TRACE");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write(line + '\n');
}

// The file is closed on return, so its bytes are there for other processes before the next step,
// such as drawing the menu, begins.
void writeFile(const QString &path, const QByteArray &bytes, bool append = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // The bar binds tighter than the question mark, so Truncate belongs to the second choice only
    // and an append keeps what is there.
    if (file.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// The compact form has no line breaks of its own, so one object is exactly one line of the log.
QByteArray line(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// Writes straight to the descriptor without a buffer, so the text reaches the terminal in step
// with the files and the trace.
void say(const char *text)
{
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, text, strlen(text));
}

// Raw mode: keys arrive one by one, unechoed, and Enter as a carriage
// return. It is set before anything is drawn, so keys typed in answer to
// the screen never meet the line discipline.
termios savedTerminal {};
// True only once raw mode is set, so that a terminal state that was never saved isn't put back.
bool rawTerminal = false;

void enterRawMode()
{
    // Fails when the input is no terminal. The program then goes on with the input as it is.
    if (::tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
        return;
    // Changes a copy, since the saved state is needed to restore the terminal.
    termios raw = savedTerminal;
    ::cfmakeraw(&raw);
    rawTerminal = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

// Returns the keys with the final carriage return, or what came before the input ended or failed.
// Outside raw mode a terminal usually turns Enter into a newline, which wouldn't end the loop.
QByteArray readKeysUntilEnter()
{
    QByteArray keys;
    char c;
    while (::read(STDIN_FILENO, &c, 1) == 1) {
        keys += c;
        if (c == '\r')
            break;
    }
    if (rawTerminal)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    return keys;
}

// Rows end in a carriage return and a newline because raw mode also switches off the terminal's
// own translation of newlines. The working line has to stay last: the test waits for its words
// before it reads the rest.
void drawMenu()
{
    say("\x1b[2J\x1b[H");
    say("Bash command\r\n\r\n  ls -la\r\n\r\nDo you want to proceed?\r\n");
    say("\xe2\x9d\xaf 1. Yes\r\n  2. No, and tell me what to do differently\r\n\r\n");
    say("\xe2\x9c\xbb Working\xe2\x80\xa6 (3s \xc2\xb7 esc to interrupt)\r\n");
}

// Leaves the refused arguments in the trace and gives status 2, so a test sees a wrong launch at
// once instead of waiting for a screen.
int fail(const QStringList &arguments)
{
    trace("bad arguments: " + arguments.join(u'|').toUtf8());
    say("unexpected arguments\n");
    return 2;
}

// Each state is written before the sign that a test waits for: log and "waiting" before the menu,
// result and "idle" before "bye". Changing that order would let a test read files that aren't
// finished.
int claude(const QStringList &a)
{
    if (a == QStringList{"auth", "status", "--json"}) {
        // The probe prints the text chosen by the test and leaves no log or register entry behind.
        say(qPrintable(env("FAKE_AGENT_PROBE")));
        return 0;
    }
    // The count is checked first, so the places looked at afterwards exist.
    if (a.size() != 5 || a[0] != "--session-id" || a[2] != "--permission-mode" || a[3] != "auto")
        return fail(a);
    const QString id = a[1];
    const QString folder = env("CLAUDE_CONFIG_DIR").isEmpty() ? env("HOME") + "/.claude" : env("CLAUDE_CONFIG_DIR");
    // For example, /home/me/app becomes -home-me-app, the leading slash included.
    const QString project = QDir::currentPath().replace(u'/', u'-');
    const QString log = folder + "/projects/" + project + "/" + id + ".jsonl";
    const QString registerFile = folder + "/sessions/" + QString::number(::getpid()) + ".json";
    // Replaces the whole entry each time. The calls pass 1, 2 and 3, so the newest state has the
    // highest updatedAt.
    auto registerAs = [&](const char *status, double at) {
        writeFile(registerFile, QJsonDocument(QJsonObject{{"sessionId", id}, {"pid", ::getpid()},
                                                          {"status", status}, {"updatedAt", at}})
                                    .toJson(QJsonDocument::Compact));
    };
    registerAs("busy", 1);
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    writeFile(log, line({{"type", "user"}, {"sessionId", id}, {"cwd", QDir::currentPath()}, {"timestamp", now},
                         {"message", QJsonObject{{"role", "user"}, {"content", a[4]}}}}));
    // The call "t1" has no result until a key has been read, which leaves it open while the menu
    // is up.
    writeFile(log,
              line({{"type", "assistant"}, {"sessionId", id}, {"cwd", QDir::currentPath()}, {"timestamp", now},
                    {"message", QJsonObject{{"id", "m1"},
                                            {"usage", QJsonObject{{"input_tokens", 10}, {"output_tokens", 5}}},
                                            {"content", QJsonArray{QJsonObject{{"type", "tool_use"},
                                                                               {"id", "t1"},
                                                                               {"name", "Bash"},
                                                                               {"input", QJsonObject{{"command", "ls -la"}}}}}}}}}),
              true);
    registerAs("waiting", 2);
    enterRawMode();
    drawMenu();
    const QByteArray keys = readKeysUntilEnter();
    trace("keys: " + keys.toHex());
    // A down arrow anywhere before Enter counts as choosing "No". Enter alone is a yes.
    const bool refused = keys.contains("\x1b[B");
    // Carries the id of the call above, which ties the result to it, and a refusal is marked as an
    // error.
    writeFile(log,
              line({{"type", "user"},
                    {"message", QJsonObject{{"role", "user"},
                                            {"content", QJsonArray{QJsonObject{{"type", "tool_result"},
                                                                               {"tool_use_id", "t1"},
                                                                               {"is_error", refused}}}}}}}),
              true);
    writeFile(log,
              line({{"type", "assistant"},
                    {"message", QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "Done"}}}}}}}),
              true);
    // The entry stays behind when the program ends, so a reader has to check that its pid is still
    // alive.
    registerAs("idle", 3);
    say("bye\r\n");
    return 0;
}

// The agents found afterwards by discovery write their layout and wait for
// Enter, so a test can find the process while it runs.
int discovered(const QString &kind, const QStringList &a)
{
    // The prompt comes last for each agent here. With no arguments it is empty, and the checks
    // below then refuse the launch.
    const QString prompt = a.isEmpty() ? QString() : a.last();
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    // Unlike claude, these agents make up their own id, so a test has to find the conversation by
    // other means.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString cwd = QDir::currentPath();
    if (kind == "codex") {
        const QStringList expected{"-c", "approvals_reviewer=\"auto_review\"", "-c", "approval_policy=\"on-request\"",
                                   "-c", "sandbox_mode=\"workspace-write\""};
        // Three pairs of options and the prompt make seven, and the pairs must match in order.
        if (a.size() != 7 || a.mid(0, 6) != expected)
            return fail(a);
        const QDate day = QDate::currentDate();
        const QString codexHome = env("CODEX_HOME").isEmpty() ? env("HOME") + "/.codex" : env("CODEX_HOME");
        // The quotes keep the word sessions as it is, giving a folder such as
        // /sessions/2025/03/01/. The folder goes by the local date, while the timestamp inside is
        // in UTC.
        const QString log = codexHome + day.toString("/'sessions'/yyyy/MM/dd/") + "rollout-" + id + ".jsonl";
        writeFile(log, line({{"type", "session_meta"}, {"payload", QJsonObject{{"id", id}, {"cwd", cwd}, {"timestamp", now}}}}));
        writeFile(log, line({{"type", "response_item"},
                             {"payload", QJsonObject{{"type", "message"}, {"role", "user"},
                                                     {"content", QJsonArray{QJsonObject{{"type", "input_text"}, {"text", prompt}}}}}}}),
                  true);
        // No later event ends this task, so the log describes a turn that is still going on.
        writeFile(log, line({{"type", "event_msg"}, {"payload", QJsonObject{{"type", "task_started"}}}}), true);
    } else if (kind == "cortex") {
        if (a.size() != 1)
            return fail(a);
        const QString folder = env("HOME") + "/.snowflake/cortex/conversations/";
        // The working directory is only in this file and the messages are only in the next; the
        // shared id in their names joins them.
        writeFile(folder + id + ".json", QJsonDocument(QJsonObject{{"session_id", id}, {"working_directory", cwd},
                                                                    {"created_at", now}, {"title", "Chat for session: " + id}})
                                             .toJson(QJsonDocument::Compact));
        writeFile(folder + id + ".history.jsonl",
                  line({{"role", "user"},
                        {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", prompt}, {"is_user_prompt", true}}}}}));
    } else if (kind == "cursor-agent" || kind == "agent") {
        if (a.size() != 2 || a[0] != "--auto-review")
            return fail(a);
        const QString folder = env("HOME") + "/.cursor";
        // The directory and the transcript lie in separate trees, with only the id in both paths.
        writeFile(folder + "/chats/c1/" + id + "/meta.json",
                  QJsonDocument(QJsonObject{{"cwd", cwd}, {"createdAtMs", double(QDateTime::currentMSecsSinceEpoch())}})
                      .toJson(QJsonDocument::Compact));
        writeFile(folder + "/projects/p1/agent-transcripts/" + id + "/" + id + ".jsonl",
                  line({{"role", "user"},
                        {"message", QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"},
                                                                                   {"text", "<user_query>\n" + prompt + "\n</user_query>"}}}}}}}));
    } else if (kind == "vibe") {
        if (a.size() != 3 || a[0] != "--agent" || a[1] != "accept-edits")
            return fail(a);
        // The folder's name has just the first eight characters of the id. The whole id is in
        // meta.json.
        const QString folder = (env("VIBE_HOME").isEmpty() ? env("HOME") + "/.vibe" : env("VIBE_HOME"))
                               + "/logs/session/session_" + QDate::currentDate().toString("yyyyMMdd") + "_" + id.left(8);
        writeFile(folder + "/meta.json",
                  QJsonDocument(QJsonObject{{"session_id", id}, {"start_time", now},
                                            {"environment", QJsonObject{{"working_directory", cwd}}}})
                      .toJson(QJsonDocument::Compact));
        writeFile(folder + "/messages.jsonl", line({{"role", "user"}, {"content", prompt}}));
    } else {
        return fail(a);
    }
    if (!env("FAKE_AGENT_BACKGROUND_CHILD").isEmpty()) {
        // A helper of its own in another process group: never the
        // terminal's foreground job.
        const pid_t child = ::fork();
        // The child sleeps until a signal ends it. Both sides set its group, so it is in place
        // whichever of them runs first.
        if (child == 0) {
            ::setpgid(0, 0);
            ::pause();
            ::_exit(0);
        }
        ::setpgid(child, child);
        // Nothing here stops the child, so the trace gives its pid to whoever asked for it.
        trace("child: " + QByteArray::number(child));
    }
    enterRawMode();
    // Traced before "ready" is shown, so a test that has seen the word can read the pid.
    trace("ready: " + QByteArray::number(::getpid()));
    say("ready\r\n");
    // Waiting here keeps the process alive for discovery until Enter is typed.
    const QByteArray keys = readKeysUntilEnter();
    trace("keys: " + keys.toHex());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromUtf8(argv[i]));
    // Traced before anything is checked, so the arguments of a refused launch are on record too.
    trace("argv: " + QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact));
    // Only the last part of the path counts: a copy started as /tmp/bin/claude plays claude.
    const QString kind = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    if (kind == "claude")
        return claude(arguments);
    return discovered(kind, arguments);
}
