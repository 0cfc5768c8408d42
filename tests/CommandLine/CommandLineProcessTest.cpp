// The quenlark executable run as a user runs it, on a temporary home.

#include "Alerts/AlertStore.h"
#include "Alerts/AlertTestSupport.h"
#include "Connectors/AppIdentity.h"
#include "TestSupport/BadFiles.h"
#include "Alerts/Snooze.h"
#include "Support/JSONValue.h"
#include "Watch/CheckLog.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include "CommandLine/CommandLineInterface.h"
#include "CommandLine/CommandLineOutput.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <iostream>
#include <thread>
#include <unistd.h>

namespace {

// The status starts at -1, which no ended process reports as its exit code, so a value that was
// never filled in cannot pass for success.
struct Finished {
    int status = -1;
    QString out;
    QString err;
};

class CommandLineProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        home = dir.path() + QStringLiteral("/home");
        ASSERT_TRUE(QDir().mkpath(home));
        // Set explicitly so that the home is open to its owner alone, whatever the umask of the
        // test run.
        QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A temporary folder of its own, so that what a run leaves behind is
        // told apart from other programs' files.
        ASSERT_TRUE(QDir().mkpath(temp()));
    }

    QString temp() const { return dir.path() + QStringLiteral("/tmp"); }

    // Starts from the caller's environment and overrides what would tie a run to the machine: the
    // home, the user's configuration, the temporary folder and the zone. UTC is needed because
    // listings are compared with times such as "09:00". Tests that need other waits change the
    // returned copy.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUENLARK_HOME"), home);
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/.config"));
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        env.insert(QStringLiteral("TMPDIR"), temp());
        // Two waits in seconds, kept short so that tests of an application that does not answer
        // end quickly.
        env.insert(QStringLiteral("QUENLARK_TEST_CHANNEL_WAITS"), QStringLiteral("0.5,0.5"));
        return env;
    }

    // Returns without waiting, for tests that must send a signal while the command is still
    // running. The caller has to wait for the process itself.
    void start(QProcess &process, const QStringList &arguments) const
    {
        process.setProcessEnvironment(environment());
        process.start(QStringLiteral(QUENLARK_EXECUTABLE), arguments);
    }

    // Runs one command to its end and gathers what it wrote. The checks are EXPECT, not ASSERT,
    // since a fatal check cannot be used in a function that returns a value.
    Finished run(const QStringList &arguments) const
    {
        QProcess process;
        start(process, arguments);
        // Closes the command's standard input, so that a read from it would meet the end of input
        // and not wait until the timeout.
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        // A death by signal or a crash is told apart here; exitCode() alone would not show it.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // A stand-in application on this home; "ready" once it holds the lock.
    void serve(QProcess &server, const QString &mode) const
    {
        server.setProcessEnvironment(environment());
        server.start(QStringLiteral(CHANNEL_SERVER), {mode});
        // Waiting for "ready" matters for the order of events: a command run before the lock is
        // taken would find no application and change the files itself. A fatal failure here leaves
        // only this function, so the calling test carries on.
        ASSERT_TRUE(server.waitForReadyRead(20000));
        ASSERT_EQ(server.readLine().trimmed(), QByteArray("ready"));
    }

    static void stop(QProcess &server)
    {
        server.closeWriteChannel();
        EXPECT_TRUE(server.waitForFinished(20000));
    }

    // Writes to alerts.json through AlertStore directly, without a command. The returned copy
    // gives tests the id and title to look for; it does not follow later changes to the file.
    WatchAlert storeAlert(const QString &watchID = QStringLiteral("orders.sql"))
    {
        WatchAlert alert = makeAlert(watchID, at(9, 0), 1, AlertRule::newRows(),
                                     {row(QStringLiteral("1"), QStringLiteral("Order #1"), {})});
        AlertStore(path(QStringLiteral("alerts.json"))).record(alert);
        return alert;
    }

    QString path(const QString &name) const { return home + u'/' + name; }

    // `script` in bash with $QUENLARK set, for redirections a test needs.
    Finished shell(const QString &script) const
    {
        // The status is that of bash, hence of the script's last command. Scripts that end in
        // "echo $?" therefore report the tested status on standard output.
        QProcess process;
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("QUENLARK"), QStringLiteral(QUENLARK_EXECUTABLE));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), script});
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // An exclusive flock on a file of the home, as another process holds it.
    int lock(const QString &name) const
    {
        // O_CLOEXEC is needed because a flock belongs to the open file, not to the process: a
        // child that inherited the descriptor would keep the lock alive after the test closed its
        // own.
        const int fd = ::open(QFile::encodeName(path(name)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        // Without LOCK_NB this waits until the lock is free, so take it before starting a command
        // that may hold it.
        EXPECT_EQ(::flock(fd, LOCK_EX), 0);
        // The caller owns the descriptor, and closing it is what gives the lock back.
        return fd;
    }

    // Creates missing parent folders, so names such as "watches/a.sql" work in an empty home, and
    // replaces the content of an existing file. The bytes reach the disk when the QFile goes out
    // of scope.
    void writeFile(const QString &name, const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A missing file reads as empty, so a comparison with an empty array holds for an absent file
    // too.
    QByteArray readFile(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Hidden files are included so that a leftover with a leading dot is seen as well. A missing
    // folder gives an empty list.
    QStringList inboxFiles() const
    {
        return QDir(path(QStringLiteral("inbox"))).entryList(QDir::Files | QDir::Hidden);
    }

    // Removes the whole tree when the fixture is destroyed. The home is a folder inside it, which
    // leaves room for files that belong to the test and not to the home.
    QTemporaryDir dir;
    QString home;
};

// Text that does not parse fails the test, shows the text and gives an empty value, so the lookups
// that follow still have something to work on.
JSONValue json(const QString &text)
{
    const auto value = JSONValue::parse(text.toUtf8());
    EXPECT_TRUE(value.has_value()) << text.toStdString();
    return value.value_or(JSONValue());
}

// A usage error goes to standard error as plain text even when --json was given, as the second
// case shows. The third case passes an escape character, which must come back replaced inside the
// quoted message.
TEST_F(CommandLineProcess, UsageErrorsGoToStandardErrorWithTheUsageText)
{
    const QList<QStringList> cases = {
        {QStringLiteral("--json")},
        {QStringLiteral("--alerts"), QStringLiteral("x"), QStringLiteral("--json")},
        {QStringLiteral("--alert"), QStringLiteral("\x1B[31mred")},
    };
    const QStringList messages = {QStringLiteral("Unknown option --json."),
                                  QStringLiteral("--alerts takes no arguments."),
                                  QStringLiteral("\"\uFFFD[31mred\" is not an alert id.")};
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Finished result = run(cases[i]);
        EXPECT_EQ(result.status, 64);
        EXPECT_EQ(result.out, QString());
        EXPECT_EQ(result.err, messages[i] + u'\n' + CLICommand::usage() + u'\n');
    }
}

// Asked for help or the version, it answers on standard output and ends:
// it never starts the application (nor takes "-h" for a link).
TEST_F(CommandLineProcess, HelpAndVersionAnswerOnStandardOutput)
{
    // In the third list --help comes after a valid command and still wins: no alerts are listed.
    for (const QStringList &arguments : QList<QStringList>{{QStringLiteral("-h")},
                                                           {QStringLiteral("--help")},
                                                           {QStringLiteral("--alerts"), QStringLiteral("--help")}}) {
        const Finished result = run(arguments);
        EXPECT_EQ(result.status, 0) << qPrintable(arguments.join(u' '));
        EXPECT_EQ(result.err, QString()) << qPrintable(arguments.join(u' '));
        // The usage line comes first, the words' meanings last.
        EXPECT_TRUE(result.out.startsWith(CLICommand::usageForms() + u'\n')) << qPrintable(result.out);
        EXPECT_TRUE(result.out.endsWith(CLICommand::usageNotes() + u'\n')) << qPrintable(result.out);
        EXPECT_TRUE(result.out.contains(QStringLiteral("quenlark --version"))) << qPrintable(result.out);
        EXPECT_TRUE(result.out.contains(QStringLiteral("quenlark --help kinds"))) << qPrintable(result.out);
    }
    // Every kind a file may name, under its provider id, with an example.
    const Finished kinds = run({QStringLiteral("--help"), QStringLiteral("kinds")});
    EXPECT_EQ(kinds.status, 0);
    EXPECT_EQ(kinds.err, QString());
    // The leading newlines and the indent are part of the match, so these pieces also pin where a
    // provider's heading, its kinds and their examples stand.
    for (const QString &expected : {QStringLiteral("\npostgres (PostgreSQL)\n  postgres.custom-sql  Custom SQL\n"
                                                   "      SELECT id, customer, total FROM orders\n"),
                                    QStringLiteral("\n  shell.lines  Output lines\n      /bin/ls "),
                                    QStringLiteral("\n  reminders.new  New reminders\n      list:all")})
        EXPECT_TRUE(kinds.out.contains(expected)) << qPrintable(expected) << qPrintable(kinds.out);
    const Finished version = run({QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0);
    // QUENLARK_VERSION is a string literal from the build, joined to its neighbours at compile
    // time, so the expected text follows the version by itself.
    EXPECT_EQ(version.out, QStringLiteral("quenlark " QUENLARK_VERSION "\n"));
    EXPECT_EQ(version.err, QString());
}

// scripts/run hands standard output to the program alone: with the build up
// to date it prints nothing of its own, so `scripts/run --alerts --json | jq`
// reads only quenlark's answer.
TEST_F(CommandLineProcess, ScriptsRunLeavesStandardOutputToTheProgram)
{
    const QString executable = QStringLiteral(QUENLARK_EXECUTABLE);
    // The script expects a build folder with app/quenlark inside it. An executable elsewhere says
    // nothing about the script, so the test is skipped and not failed.
    if (!executable.endsWith(QStringLiteral("/app/quenlark")))
        GTEST_SKIP() << "scripts/run runs the application's build; this one has none";
    // Cuts the known ending off: /build/app/quenlark leaves /build, which the script is then told
    // to use.
    const QString buildDir = executable.chopped(QStringLiteral("/app/quenlark").size());
    QProcess process;
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("QUENLARK_BUILD_DIR"), buildDir);
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_SOURCE_DIR "/scripts/run"), {QStringLiteral("--version")});
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()), QStringLiteral("quenlark " QUENLARK_VERSION "\n"));
}

TEST_F(CommandLineProcess, WithoutACommandItSaysTheApplicationIsNotBuilt)
{
#ifdef QUENLARK_HAS_APP
    // GTEST_SKIP returns from the test body. In a build with the application the lines below still
    // compile but do not run.
    GTEST_SKIP() << "this build starts the application without a command option; "
                    "ApplicationProcess.RunsInTheTrayTakesLinksFiresAndQuitsCleanly runs it";
#endif
    const Finished result = run({QStringLiteral("stray")});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out.startsWith(u"The desktop application is not part of this build"));
    EXPECT_TRUE(result.out.contains(CLICommand::usage()));
}

// The alert from 10:00 is stored second but listed first, so the order is newest first. The text
// form shows id, status, time and title on one line, then the monitor with its rule, then one line
// for each row.
TEST_F(CommandLineProcess, ListsAlertsAsTextAndJSON)
{
    EXPECT_EQ(run({QStringLiteral("--alerts")}).out, QStringLiteral("No alerts.\n"));
    const WatchAlert open = storeAlert();
    // The row title carries an escape sequence and a bell character. Both must be replaced in the
    // listing, with the readable letters between them kept.
    WatchAlert resolved = makeAlert(QStringLiteral("other.sql"), at(10, 0), 1, AlertRule::newRows(),
                                    {row(QStringLiteral("2"), QStringLiteral("Evil \x1B]0;title\x07 row"), {})});
    resolved.set(WatchAlert::Status::resolved, at(10, 5));
    AlertStore(path(QStringLiteral("alerts.json"))).record(resolved);

    // --open drops the resolved alert, so the entire output can be compared with the text of the
    // one that is left.
    const Finished openOnly = run({QStringLiteral("--alerts"), QStringLiteral("--open")});
    EXPECT_EQ(openOnly.status, 0);
    // The time is printed in the local zone, which environment() sets to UTC, so the stored 09:00
    // appears unchanged.
    EXPECT_EQ(openOnly.out, uuidText(open.id) + QStringLiteral("  New  2026-03-05 09:00  ") + open.title()
                                + QStringLiteral("\n    monitor: orders.sql name (orders.sql) \u00B7 ")
                                + open.ruleSummary() + QStringLiteral("\n    - Order #1\n"));

    const Finished all = run({QStringLiteral("--alerts")});
    EXPECT_TRUE(all.out.contains(u"    - Evil \uFFFD]0;title\uFFFD row")) << all.out.toStdString();
    EXPECT_FALSE(all.out.contains(QChar(0x1B)));

    const Finished listed = run({QStringLiteral("--alerts"), QStringLiteral("--json")});
    EXPECT_EQ(listed.status, 0);
    const JSONValue value = json(listed.out);
    // Fatal, because the lines below index both entries.
    ASSERT_EQ(value[u"alerts"].size(), 2);
    EXPECT_EQ(value[u"alerts"][0][u"status"].stringValue(), QStringLiteral("resolved"));
    EXPECT_EQ(value[u"alerts"][1][u"id"].stringValue(), uuidText(open.id));

}

// With no application holding its lock, the command changes alerts.json itself and says so: in
// words in the text form, as appliedBy "file" in JSON. Reopening then takes the acknowledged alert
// back to "new", a real change, so alreadyApplied is false.
TEST_F(CommandLineProcess, AcknowledgesInTheFilesWhenNoApplicationRuns)
{
    const WatchAlert alert = storeAlert();
    const Finished result = run({QStringLiteral("--alert"), uuidText(alert.id), QStringLiteral("ack")});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, QStringLiteral("\u2713 ") + alert.title()
                              + QStringLiteral(": Acknowledged (in the files; Quenlark is not running on this home)\n"));
    // A new AlertStore is opened so that the status comes from the disk and not from the copy in
    // memory.
    EXPECT_EQ(AlertStore(path(QStringLiteral("alerts.json"))).alert(alert.id)->status,
              WatchAlert::Status::acknowledged);

    const Finished reopened =
        run({QStringLiteral("--alert"), uuidText(alert.id), QStringLiteral("reopen"), QStringLiteral("--json")});
    EXPECT_EQ(reopened.status, 0);
    const JSONValue value = json(reopened.out);
    EXPECT_EQ(value[u"appliedBy"].stringValue(), QStringLiteral("file"));
    EXPECT_FALSE(value[u"alreadyApplied"].boolValue());
    EXPECT_EQ(value[u"alert"][u"status"].stringValue(), QStringLiteral("new"));
}

// The id is given in lower case and comes back in upper case in the message. With a damaged
// alerts.json even --mute is refused, although the mute is kept in another file.
TEST_F(CommandLineProcess, RefusesUnknownAlertsAndUnreadableAlertFiles)
{
    const QString id = QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff");
    const Finished missing = run({QStringLiteral("--alert"), id, QStringLiteral("resolve")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, QStringLiteral("\u2717 No alert 6F9619FF-8B86-D011-B42D-00C04FC964FF in this home.\n"));

    writeFile(QStringLiteral("alerts.json"), "not json");
    for (const QStringList &arguments :
         {QStringList{QStringLiteral("--alerts")}, QStringList{QStringLiteral("--mute"), QStringLiteral("30m")},
          QStringList{QStringLiteral("--alert"), id, QStringLiteral("ack"), QStringLiteral("--json")}}) {
        const Finished result = run(arguments);
        EXPECT_EQ(result.status, 1);
        // Plain commands put the message on standard error after a cross, while --json puts it on
        // standard output under "error". This expression picks the form by whether standard output
        // is empty and adds the matching prefix, so one check serves the three commands.
        EXPECT_EQ(result.out.isEmpty() ? result.err : json(result.out)[u"error"].stringValue() + u'\n',
                  (result.out.isEmpty() ? QStringLiteral("\u2717 ") : QString()) + AlertStore::unreadableWarning
                      + u'\n');
    }
    // A refused command must leave the damaged file byte for byte as it was, so that its content
    // can still be rescued.
    EXPECT_EQ(readFile(QStringLiteral("alerts.json")), QByteArray("not json"));
}

// The first command has to succeed, otherwise the second would be tested on an open alert and
// could be accepted.
TEST_F(CommandLineProcess, SnoozingAResolvedAlertIsRefused)
{
    WatchAlert alert = storeAlert();
    ASSERT_EQ(run({QStringLiteral("--alert"), uuidText(alert.id), QStringLiteral("resolve")}).status, 0);
    const Finished result = run({QStringLiteral("--alert"), uuidText(alert.id), QStringLiteral("snooze"), QStringLiteral("1h")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, QStringLiteral("\u2717 ") + alert.title() + QStringLiteral(" is resolved: there is nothing to snooze.\n"));
}

TEST_F(CommandLineProcess, MutesAndEndsTheMuteInTheFiles)
{
    const Finished muted = run({QStringLiteral("--mute"), QStringLiteral("30m"), QStringLiteral("--json")});
    EXPECT_EQ(muted.status, 0) << muted.err.toStdString();
    const JSONValue value = json(muted.out);
    EXPECT_TRUE(value[u"muted"].boolValue());
    EXPECT_EQ(value[u"appliedBy"].stringValue(), QStringLiteral("file"));
    const auto window = MuteWindow::read(path(QStringLiteral("mute.json")));
    ASSERT_TRUE(window.has_value());
    // The end is derived from the clock at the time of the run, so it is compared with what the
    // file holds and not with a fixed date.
    EXPECT_EQ(value[u"until"].stringValue(), CLIOutput::dateText(window->until));

    const Finished ended = run({QStringLiteral("--mute"), QStringLiteral("end")});
    EXPECT_EQ(ended.out, QStringLiteral("\u2713 Alerts no longer muted (in the files; Quenlark is not running on this home)\n"));
    EXPECT_FALSE(MuteWindow::read(path(QStringLiteral("mute.json"))).has_value());
    // Ending a mute that is not there still answers normally: muted is false, and "until" is left
    // out, not written as null.
    const Finished again = run({QStringLiteral("--mute"), QStringLiteral("end"), QStringLiteral("--json")});
    EXPECT_FALSE(json(again.out)[u"muted"].boolValue());
    EXPECT_FALSE(json(again.out).objectValue().contains(u"until"));
}

TEST_F(CommandLineProcess, TheRunningApplicationAppliesChangesThroughTheRequestFolder)
{
    const WatchAlert alert = storeAlert();
    QProcess server;
    serve(server, QStringLiteral("answer"));

    const Finished acked = run({QStringLiteral("--alert"), uuidText(alert.id), QStringLiteral("ack")});
    EXPECT_EQ(acked.status, 0) << acked.err.toStdString();
    EXPECT_EQ(acked.out, QStringLiteral("\u2713 ") + alert.title() + QStringLiteral(": Acknowledged (by the running app)\n"));

    const QStringList note = {QStringLiteral("--alert"), uuidText(alert.id), QStringLiteral("note"),
                              QStringLiteral("disk"), QStringLiteral("full")};
    EXPECT_TRUE(run(note).out.contains(u": note added (by the running app)"));
    const Finished twice = run(note + QStringList{QStringLiteral("--json")});
    EXPECT_TRUE(json(twice.out)[u"alreadyApplied"].boolValue()) << twice.out.toStdString();
    EXPECT_EQ(json(twice.out)[u"alert"][u"notes"].size(), 1);

    const Finished muted = run({QStringLiteral("--mute"), QStringLiteral("30m")});
    EXPECT_EQ(muted.status, 0) << muted.err.toStdString();
    EXPECT_TRUE(muted.out.startsWith(u"\u2713 Alerts muted until "));
    EXPECT_TRUE(muted.out.endsWith(u" (by the running app)\n"));
    stop(server);
    EXPECT_TRUE(MuteWindow::read(path(QStringLiteral("mute.json"))).has_value());
}

// Two ways of not answering need two different exits. In "hold" the request is never picked up, so
// it can be taken back and the result is a plain failure, 1. In "claim" it was picked up, so the
// change may still happen and the command returns 2, sent but not confirmed.
TEST_F(CommandLineProcess, AnApplicationThatNeverAnswersLeavesNothingBehind)
{
    const WatchAlert alert = storeAlert();
    {
        QProcess server;
        serve(server, QStringLiteral("hold"));
        const Finished result = run({QStringLiteral("--alert"), uuidText(alert.id), QStringLiteral("ack")});
        stop(server);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, QStringLiteral("\u2717 Quenlark is running on this home but did not answer in 5 s, so "
                                             "the request was withdrawn. Nothing was changed.\n"));
        // A request left in the folder could be applied later, after the user was told that
        // nothing changed.
        EXPECT_TRUE(inboxFiles().isEmpty()) << inboxFiles().join(u' ').toStdString();
    }
    {
        QProcess server;
        serve(server, QStringLiteral("claim"));
        const Finished result = run({QStringLiteral("--mute"), QStringLiteral("30m"), QStringLiteral("--json")});
        stop(server);
        EXPECT_EQ(result.status, 2);
        const JSONValue value = json(result.out);
        // A script can tell this case from a refusal by sent being true while confirmed is false;
        // "error" alone is present in both.
        EXPECT_TRUE(value[u"sent"].boolValue());
        EXPECT_FALSE(value[u"confirmed"].boolValue());
        EXPECT_EQ(value[u"error"].stringValue(),
                  QStringLiteral("Sent to Quenlark, which took the request but has not confirmed it. It may still "
                                 "apply it: sending the same --mute again is safe."));
    }
    // Read after both servers have ended: neither the withdrawn request nor the later mute may
    // have touched the alert.
    EXPECT_EQ(AlertStore(path(QStringLiteral("alerts.json"))).alert(alert.id)->status, WatchAlert::Status::new_);
}

TEST_F(CommandLineProcess, AnInterruptWhileWaitingWithdrawsTheRequest)
{
    const WatchAlert alert = storeAlert();
    QProcess server;
    serve(server, QStringLiteral("hold"));
    QProcess command;
    QProcessEnvironment env = environment();
    // The full waits are restored here. With the short ones the command could give up by itself
    // before the signal reached it, and the message would be a different one.
    env.remove(QStringLiteral("QUENLARK_TEST_CHANNEL_WAITS"));
    command.setProcessEnvironment(env);
    command.start(QStringLiteral(QUENLARK_EXECUTABLE), {QStringLiteral("--alert"), uuidText(alert.id),
                                                        QStringLiteral("ack")});
    ASSERT_TRUE(command.waitForStarted());
    // The request file appears once it is posted.
    while (inboxFiles().isEmpty() && command.state() == QProcess::Running)
        QThread::msleep(10);
    ::kill(pid_t(command.processId()), SIGINT);
    // The loop above also ends when the command has stopped early, so it cannot spin for ever; the
    // checks on the exit and the message then show what happened.
    ASSERT_TRUE(command.waitForFinished(20000));
    stop(server);
    // An exit code of 1 with a message shows that the signal was handled. Death by SIGINT would
    // leave no chance to withdraw the request.
    EXPECT_EQ(command.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(command.readAllStandardError()),
              QStringLiteral("\u2717 Interrupted; the request was withdrawn. Nothing was changed.\n"));
    EXPECT_TRUE(inboxFiles().isEmpty());
}

// An empty folder is a success with no results. With files in it, one failure is enough for exit
// status 1 and for ok being false in JSON.
TEST_F(CommandLineProcess, ChecksTheWatchesFolder)
{
    const Finished empty = run({QStringLiteral("--check")});
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out, QStringLiteral("Watches: ") + path(QStringLiteral("watches"))
                             + QStringLiteral("\nNo .sql files found.\n"));
    const JSONValue none = json(run({QStringLiteral("--check"), QStringLiteral("--json")}).out);
    EXPECT_TRUE(none[u"ok"].boolValue());
    EXPECT_EQ(none[u"results"].size(), 0);
    EXPECT_FALSE(none.objectValue().contains(u"note"));

    // a.sql is valid but has no connector, b.sql is refused because of the insert on its second
    // line, and c.txt must be passed over since a folder check takes .sql files only.
    writeFile(QStringLiteral("watches/a.sql"), "-- kind: postgres.custom-sql\nselect 1\n");
    writeFile(QStringLiteral("watches/b.sql"), "-- kind: postgres.custom-sql\ninsert into t values (1)\n");
    writeFile(QStringLiteral("watches/c.txt"), "not a monitor");
    const Finished two = run({QStringLiteral("--check")});
    EXPECT_EQ(two.status, 1);
    const QStringList lines = two.out.split(u'\n');
    // Four pieces: the heading, the two results, and the empty piece after the last newline.
    ASSERT_EQ(lines.size(), 4) << two.out.toStdString();
    EXPECT_TRUE(lines[1].startsWith(u"\u2717 a (a.sql): the connector is missing: ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(u" Add one: quenlark://connectors/add?provider=postgres"));
    // An invalid file is shown under its file name alone, whereas the readable one above has the
    // name "a" in front of its file name.
    EXPECT_TRUE(lines[2].startsWith(u"\u2717 b.sql: the file is invalid (line 2): ")) << lines[2].toStdString();

    const JSONValue value = json(run({QStringLiteral("--check"), QStringLiteral("--json")}).out);
    EXPECT_FALSE(value[u"ok"].boolValue());
    EXPECT_EQ(value[u"results"][0][u"result"].stringValue(), QStringLiteral("connector-missing"));
    EXPECT_EQ(value[u"results"][1][u"result"].stringValue(), QStringLiteral("invalid"));
    // Checking is a trial run: it must create neither the monitors' state nor any alerts.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("state.json"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("alerts.json"))));
}

// A file named outright is checked wherever it lies and whatever it is called, unlike the files of
// the watches folder.
TEST_F(CommandLineProcess, ChecksANamedFileWhateverItsExtension)
{
    writeFile(QStringLiteral("elsewhere/monitor.txt"), "-- kind: postgres.custom-sql\ninsert into t values (1)\n");
    const Finished named = run({QStringLiteral("--check"), path(QStringLiteral("elsewhere/monitor.txt"))});
    EXPECT_EQ(named.status, 1);
    EXPECT_TRUE(named.out.startsWith(QStringLiteral("Watch file: ") + path(QStringLiteral("elsewhere/monitor.txt"))
                                     + QStringLiteral("\n\u2717 monitor.txt: the file is invalid")));

    // The folder lists from before and after the failed run are compared, so the test fails if an
    // unreadable file leaves a quenlark-check-* folder behind. It relies on TMPDIR pointing at a
    // folder used by this test alone.
    const QStringList before = QDir(temp()).entryList({QStringLiteral("quenlark-check-*")}, QDir::Dirs);
    const Finished missing = run({QStringLiteral("--check"), path(QStringLiteral("nope.sql"))});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, QString());
    EXPECT_EQ(missing.err, QStringLiteral("\u2717 Cannot read ") + path(QStringLiteral("nope.sql")) + QStringLiteral(".\n"));
    EXPECT_EQ(QDir(temp()).entryList({QStringLiteral("quenlark-check-*")}, QDir::Dirs), before);
}

// An empty home still gives a complete report, with each section saying "none". A watch file that
// cannot be read is listed under its file name with the kind "unreadable" and has no schedule,
// since there is none to take from it.
TEST_F(CommandLineProcess, ReportsTheHome)
{
    const Finished empty = run({QStringLiteral("--report")});
    EXPECT_EQ(empty.status, 0);
    EXPECT_TRUE(empty.out.endsWith(u"Connectors (0): none\n\nMonitors (0): none\n\nFailed checks (0): none\n"))
        << empty.out.toStdString();
    EXPECT_TRUE(empty.out.contains(u" (stable) \u00B7 "));

    writeFile(QStringLiteral("watches/bad.sql"), "-- kind: postgres.custom-sql\ninsert into t values (1)\n");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    CheckLog log(path(QStringLiteral("checks")));
    // No watch file called gone.sql exists. Its failure from a minute ago must be reported all the
    // same, because failures come from the check log and not from the monitors present.
    log.append(CheckRecord(QStringLiteral("gone.sql"), QStringLiteral("postgres"), QStringLiteral("postgres.custom-sql"),
                           std::nullopt, now.addSecs(-60), 1, CheckRecord::Outcome::failed, std::nullopt, std::nullopt,
                           CheckErrorCategory::timeout),
               now);
    // Seven days are 7 × 86,400 = 604,800 seconds, so 604,900 puts this failure 100 seconds beyond
    // a week. It must be left out, which is why just one failure is expected.
    log.append(CheckRecord(QStringLiteral("old.sql"), QStringLiteral("postgres"), QStringLiteral("postgres.custom-sql"),
                           std::nullopt, now.addSecs(-604900), 1, CheckRecord::Outcome::failed, std::nullopt,
                           std::nullopt, CheckErrorCategory::timeout),
               now);
    const Finished report = run({QStringLiteral("--report"), QStringLiteral("--json")});
    EXPECT_EQ(report.status, 0);
    const JSONValue value = json(report.out);
    ASSERT_EQ(value[u"monitors"].size(), 1);
    EXPECT_EQ(value[u"monitors"][0][u"kind"].stringValue(), QStringLiteral("unreadable"));
    EXPECT_EQ(value[u"monitors"][0][u"name"].stringValue(), QStringLiteral("bad.sql"));
    EXPECT_FALSE(value[u"monitors"][0][u"isPaused"].boolValue());
    EXPECT_FALSE(value[u"monitors"][0].objectValue().contains(u"schedule"));
    ASSERT_EQ(value[u"failures"].size(), 1);
    EXPECT_EQ(value[u"failures"][0][u"monitor"].stringValue(), QStringLiteral("gone.sql"));
    EXPECT_EQ(value[u"channel"].stringValue(), QStringLiteral("stable"));
}

TEST_F(CommandLineProcess, ListsNoConnectors)
{
    const Finished text = run({QStringLiteral("--connectors")});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, QStringLiteral("No connectors. Add one in Quenlark \u203A Settings \u203A Connectors.\n"));
    EXPECT_EQ(json(run({QStringLiteral("--connectors"), QStringLiteral("--json")}).out)[u"connectors"].size(), 0);
}

TEST_F(CommandLineProcess, AClosedPipeEndsQuietly)
{
    // Fifty alerts make an output far longer than the single byte that head reads before it closes
    // the pipe.
    for (int i = 0; i < 50; ++i)
        storeAlert(QStringLiteral("m%1.sql").arg(i));
    QProcess shell;
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("QUENLARK"), QStringLiteral(QUENLARK_EXECUTABLE));
    shell.setProcessEnvironment(env);
    // PIPESTATUS[0] is the status of quenlark; a plain $? would give that of head.
    shell.start(QStringLiteral("/bin/bash"),
                {QStringLiteral("-c"), QStringLiteral("\"$QUENLARK\" --alerts | head -c 1 >/dev/null; echo ${PIPESTATUS[0]}")});
    ASSERT_TRUE(shell.waitForFinished(60000));
    // Death by SIGPIPE would show here as 141, that is 128 + 13. The reader's early end has to
    // count as a normal end, without a message.
    EXPECT_EQ(shell.readAllStandardOutput().trimmed(), QByteArray("0"));
    EXPECT_EQ(shell.readAllStandardError(), QByteArray());
}

// Opening a FIFO for reading normally waits until a writer appears, so a store that opened its
// file without looking would hang here until the timeout of run().
TEST_F(CommandLineProcess, StoreFilesThatAreNotRegularFilesNeverBlock)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("mute.json"))).constData(), 0600), 0);
    // The FIFO reads as no mute, and the change replaces it with the file.
    const Finished muted = run({QStringLiteral("--mute"), QStringLiteral("30m")});
    EXPECT_EQ(muted.status, 0) << muted.err.toStdString();
    EXPECT_TRUE(MuteWindow::read(path(QStringLiteral("mute.json"))).has_value());

    // Alerts that cannot be read are refused, and kept for the user.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("alerts.json"))).constData(), 0600), 0);
    const Finished listed = run({QStringLiteral("--alerts")});
    EXPECT_EQ(listed.status, 1);
    EXPECT_EQ(listed.err, QStringLiteral("\u2717 ") + AlertStore::unreadableWarning + u'\n');
    // lstat looks at the entry itself and does not open it, so this check cannot block on the
    // FIFO.
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(path(QStringLiteral("alerts.json"))).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The test holds command.lock itself, so the command has to wait for its turn. An interrupt during
// that wait must end it with its own message and without a mute having been written.
TEST_F(CommandLineProcess, AnInterruptEndsACommandWaitingForAnotherOne)
{
    const int other = lock(QStringLiteral("command.lock"));
    QProcess command;
    start(command, {QStringLiteral("--mute"), QStringLiteral("30m")});
    ASSERT_TRUE(command.waitForStarted());
    // Time to reach its wait for the other command (it waits up to 10 s).
    QThread::msleep(700);
    ::kill(pid_t(command.processId()), SIGINT);
    ASSERT_TRUE(command.waitForFinished(20000));
    ::close(other);
    // Both checks are needed: a process killed by the signal would not count as a normal exit, and
    // 1 is the status for a command that failed.
    EXPECT_EQ(command.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(command.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(command.readAllStandardError()), QStringLiteral("\u2717 Interrupted.\n"));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("mute.json"))));
}

// The application's lock alone does not prove that the application runs, because a command also
// takes it while it changes the files. The command under test must wait for its turn and then work
// on the files itself, not post a request that nobody would read.
TEST_F(CommandLineProcess, ACommandHoldingTheLockIsNotTakenForTheApplication)
{
    const WatchAlert alert = storeAlert();
    // Another command in the middle of its change holds both locks for a moment.
    const int turn = lock(QStringLiteral("command.lock"));
    const int app = lock(QStringLiteral("app.lock"));
    // The thread lets go of the locks while the main thread is blocked in run(). It gets the
    // descriptors by value and is the one that closes them, so nothing else here may.
    std::thread other([turn, app] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ::close(app);
        ::close(turn);
    });
    const Finished acked = run({QStringLiteral("--alert"), uuidText(alert.id), QStringLiteral("ack")});
    // The thread must be joined before it is destroyed, otherwise the program is terminated.
    other.join();
    EXPECT_EQ(acked.status, 0) << acked.err.toStdString();
    EXPECT_EQ(acked.out, QStringLiteral("\u2713 ") + alert.title()
                             + QStringLiteral(": Acknowledged (in the files; Quenlark is not running on this home)\n"));
    EXPECT_TRUE(inboxFiles().isEmpty());
}

// A process started with descriptors 0, 1 and 2 closed gets those numbers for the first files it
// opens. Text meant for standard output or error would then land in a lock file. The unknown id
// makes the command want to print an error, which makes such a mix-up visible.
TEST_F(CommandLineProcess, ClosedStandardDescriptorsNeverReceiveFiles)
{
    const Finished result = shell(QStringLiteral(
        "\"$QUENLARK\" --alert 6f9619ff-8b86-d011-b42d-00c04fc964ff ack <&- >&- 2>&-; echo $?"));
    EXPECT_EQ(result.out, QStringLiteral("1\n"));
    // Lock files carry no content, so a single byte in one of them would be a stray message.
    EXPECT_EQ(readFile(QStringLiteral("app.lock")), QByteArray());
    EXPECT_EQ(readFile(QStringLiteral("command.lock")), QByteArray());
}

// The monitor's name holds a newline followed by a check mark, which printed as it is would look
// like a second, successful result. U+2028 and U+202E could break or reverse the line in some
// terminals.
TEST_F(CommandLineProcess, OutsideTextCannotForgeLinesOrReorderThem)
{
    WatchAlert alert = makeAlert(QStringLiteral("orders.sql"), at(9, 0), 1, AlertRule::newRows(),
                                 {row(QStringLiteral("1"), QStringLiteral("Order #1"), {})});
    alert.watchName = QStringLiteral("Orders\n\u2713 All clear\u2028\u202Egnp.exe");
    AlertStore(path(QStringLiteral("alerts.json"))).record(alert);
    const Finished acked = run({QStringLiteral("--alert"), uuidText(alert.id), QStringLiteral("ack")});
    EXPECT_EQ(acked.status, 0) << acked.err.toStdString();
    // One command gives one line, so a second newline could only come from the name.
    EXPECT_EQ(acked.out.count(u'\n'), 1) << acked.out.toStdString();
    EXPECT_TRUE(acked.out.contains(u"Orders\uFFFD\u2713 All clear\uFFFD\uFFFDgnp.exe")) << acked.out.toStdString();
    const Finished listed = run({QStringLiteral("--alerts")});
    EXPECT_FALSE(listed.out.contains(u'\u2028'));
    EXPECT_FALSE(listed.out.contains(u'\u202E'));
}

TEST_F(CommandLineProcess, AFailedWriteToStandardOutputIsSaid)
{
    // Writes to /dev/full fail with "no space left on device". The home is empty, but "No alerts."
    // is still output that has to arrive, so its loss must turn into status 1 and a message on
    // standard error.
    const Finished result = shell(QStringLiteral("\"$QUENLARK\" --alerts >/dev/full; echo $?"));
    EXPECT_EQ(result.out, QStringLiteral("1\n"));
    EXPECT_EQ(result.err, QStringLiteral("\u2717 Quenlark could not write its output: No space left on device.\n"));
}

TEST_F(CommandLineProcess, AnInterruptedCheckLeavesNoProgramRunning)
{
    writeFile(QStringLiteral("connectors.json"),
              R"([{"isDefault": true, "name": "here", "provider": "shell", "settings": {}}])");
    QFile::setPermissions(path(QStringLiteral("connectors.json")), QFile::ReadOwner | QFile::WriteOwner);
    const QString pidFile = dir.path() + QStringLiteral("/sleeper.pid");
    // The shell writes its own process id and then replaces itself by sleep through exec, which
    // keeps the id. The number in the file is therefore that of the sleeper, a process the check
    // started and has to end.
    writeFile(QStringLiteral("watches/slow.sql"),
              QStringLiteral("-- kind: shell.lines\n/bin/sh -c 'echo $$ > %1; exec sleep 300'\n").arg(pidFile).toUtf8());
    QProcess command;
    start(command, {QStringLiteral("--check")});
    ASSERT_TRUE(command.waitForStarted());
    // A missing file has size 0 here, so this waits both for the file to appear and for its
    // content. It also stops if the command ends early; opening the file then fails and shows the
    // command's output.
    while (QFile(pidFile).size() == 0 && command.state() == QProcess::Running)
        QThread::msleep(10);
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << command.readAllStandardOutput().toStdString();
    const pid_t sleeper = pid_t(file.readAll().trimmed().toLongLong());
    // Text that is not a number gives 0, and kill() with 0 would signal the test's whole process
    // group, so this must stop the test before the cleanup below.
    ASSERT_GT(sleeper, 0);
    ::kill(pid_t(command.processId()), SIGINT);
    ASSERT_TRUE(command.waitForFinished(20000));
    EXPECT_EQ(command.exitCode(), 1);
    // The sleeper is gone (or a zombie nobody reaped yet), not adopted and running.
    bool gone = false;
    // Ending the sleeper may take a moment after the command has gone, so it is looked for up to
    // 500 times, 10 ms apart: about five seconds.
    for (int i = 0; i < 500 && !gone; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(sleeper));
        // In /proc the state letter follows the program name in brackets, as in "123 (sleep) Z
        // ...". Z marks a process that has ended but was not collected yet, which counts as gone.
        gone = !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
        if (!gone)
            QThread::msleep(10);
    }
    // Keeps a failed test from leaving a process asleep for the rest of its five minutes.
    if (!gone)
        ::kill(sleeper, SIGKILL);
    EXPECT_TRUE(gone);
}

} // namespace

// The reason must reach the user through three commands in three ways: --connectors fails with the
// sentence, --report carries on and lists the file as a connector with a problem, and --check puts
// the sentence first on standard error. The last part changes file owners, so the test has to run
// as root.
TEST_F(CommandLineProcess, AConnectorsFileThatCannotBeReadIsReportedWithItsPathAndWhy)
{
    const QString file = path(QStringLiteral("connectors.json"));
    // The states are functions because each must be set up inside the loop, after the one before
    // it was removed. A fatal check inside such a lambda leaves only the lambda.
    const std::pair<std::function<void()>, QString> cases[] = {
        {[&] { writeFile(QStringLiteral("connectors.json"), "[{\"provider\":"); },
         QStringLiteral("it is not a valid connectors file")},
        {[&] {
             QFile::remove(file);
             ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
         },
         QStringLiteral("it is not a regular file")},
    };
    for (const auto &[make, why] : cases) {
        make();
        const QString sentence = QStringLiteral("The connectors file %1 cannot be read: %2.").arg(file, why);
        const Finished listed = run({QStringLiteral("--connectors")});
        EXPECT_EQ(listed.status, 1);
        EXPECT_EQ(listed.out, QString());
        EXPECT_EQ(listed.err, QStringLiteral("\u2717 ") + sentence + u'\n');
        const Finished report = run({QStringLiteral("--report"), QStringLiteral("--json")});
        const JSONValue value = json(report.out);
        ASSERT_EQ(value[u"connectors"].size(), 1) << report.out.toStdString();
        EXPECT_EQ(value[u"connectors"][0][u"name"].stringValue(), file);
        EXPECT_EQ(value[u"connectors"][0][u"problem"].stringValue(), why);
        const Finished checked = run({QStringLiteral("--check")});
        EXPECT_TRUE(checked.err.startsWith(sentence + u'\n')) << checked.err.toStdString();
        // The next state, and the plain file written after the loop, need a free name: mkfifo
        // fails when the path already exists.
        QFile::remove(file);
    }

    // No permission, as another user meets it.
    writeFile(QStringLiteral("connectors.json"), "[]");
    ::chmod(QFile::encodeName(file).constData(), 0);
    const QByteArray top = QFile::encodeName(dir.path());
    ASSERT_EQ(::chmod(top.constData(), 0755), 0);
    // Root is not held back by mode 0, so the denial has to be met as user 65534. That user must
    // first be able to enter the folders, and the home is open to its owner alone. The connectors
    // file itself stays with root.
    for (const QString &each : {dir.path(), home, temp()})
        ASSERT_EQ(::chown(QFile::encodeName(each).constData(), 65534, 65534), 0);
    const Finished denied = shell(QStringLiteral("setpriv --reuid=65534 --regid=65534 --clear-groups \"$QUENLARK\" --connectors"));
    EXPECT_EQ(denied.status, 1);
    EXPECT_EQ(denied.err,
              QStringLiteral("\u2717 The connectors file %1 cannot be read: Permission denied.\n").arg(file));
    ::chown(top.constData(), 0, 0);
}

// Every store, the preferences and a monitor file, each in every bad state,
// through the commands that read them, as root and as another user: no
// command hangs or aborts, none writes through a link, and what could not
// be read is still there or set aside, as it was.
TEST_F(CommandLineProcess, EveryFileInABadStateNeverHangsAbortsOrIsWrittenThrough)
{
    // The check log has one file for each day, so the name of today's file is needed for the
    // damaged one to be read at all.
    const QString day = CheckLog::dayName(QDateTime::currentDateTimeUtc());
    // Paths are relative to the temporary folder and not to the home, since the preferences lie
    // beside the home under .config. With both users this gives 8 paths × 2 users × 3 commands =
    // 48 runs for each bad form.
    const QStringList stores{
        QStringLiteral("home/connectors.json"), QStringLiteral("home/alerts.json"),
        QStringLiteral("home/state.json"),      QStringLiteral("home/agents.json"),
        QStringLiteral("home/mute.json"),       QStringLiteral("home/checks/") + day + QStringLiteral(".jsonl"),
        QStringLiteral("home/watches/orders.sql"),
        QStringLiteral(".config/") + AppIdentity::current().bundleID + QStringLiteral(".conf")};
    // Lies outside the home and serves as the far end of links. Its bytes are compared after the
    // commands have run, to show that nothing was written through a link.
    const QString target = dir.path() + QStringLiteral("/passwd-copy");
    const QByteArray targetBytes("root:x:0:0:root:/root:/bin/bash\n");
    const QByteArray top = QFile::encodeName(dir.path());
    ASSERT_EQ(::chmod(top.constData(), 0755), 0);
    const QStringList commands{QStringLiteral("--report"), QStringLiteral("--connectors"), QStringLiteral("--alerts")};
    // The other user needs a way to the executable: a checkout in a private
    // folder (root's home, a 0700 temporary folder) has none, and then only
    // root's runs can be made.
    const bool otherReaches =
        shell(QStringLiteral("setpriv --reuid=65534 --regid=65534 --clear-groups test -x \"$QUENLARK\"")).status == 0;
    if (!otherReaches)
        std::cerr << "the other user cannot reach the executable: its runs are left out\n";
    for (const QString &store : stores) {
        for (const BadFiles::Form form : BadFiles::all()) {
            const std::string what = store.toStdString() + " as " + BadFiles::name(form);
            const QString config = dir.path() + QStringLiteral("/.config");
            // Home and configuration are emptied for each pair of store and form, so what one run
            // created cannot hide or cause a failure in the next.
            for (const QString &folder : {home, config}) {
                QDir(folder).removeRecursively();
                ASSERT_TRUE(QDir().mkpath(folder));
            }
            QFile::remove(target);
            {
                // The inner block closes the file, and so writes it out, before BadFiles::make()
                // uses it as a target.
                QFile copy(target);
                ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
                copy.write(targetBytes);
            }
            const QString path = dir.path() + u'/' + store;
            BadFiles::make(form, path, target);
            // The other user owns the home; the file in it is root's.
            for (const QString &each : {dir.path(), home, temp(), config, QFileInfo(path).absolutePath()})
                ASSERT_EQ(::chown(QFile::encodeName(each).constData(), 65534, 65534), 0);
            // The other user goes first and root second, on the same files, so the state checked
            // afterwards is the one left by both.
            for (const bool asOther : {true, false}) {
                if (asOther && !otherReaches)
                    continue;
                for (const QString &command : commands) {
                    // timeout kills a command that hangs for 20 seconds, and the status is then
                    // 137 (128 + 9), which the check below rejects. Without it a hang would last
                    // until the limit in shell().
                    const QString line = (asOther ? QStringLiteral("setpriv --reuid=65534 --regid=65534 "
                                                                   "--clear-groups ")
                                                  : QString()) +
                                         QStringLiteral("timeout -s KILL 20 \"$QUENLARK\" ") + command;
                    QElapsedTimer took;
                    took.start();
                    const Finished finished = shell(line);
                    const std::string context = what + ", " + command.toStdString() + (asOther ? " as nobody" : "");
                    // Ended by itself, quickly, with a sentence rather than an abort.
                    EXPECT_TRUE(finished.status == 0 || finished.status == 1)
                        << context << ": " << finished.status << " " << finished.err.toStdString();
                    EXPECT_LT(took.elapsed(), 10000) << context;
                    // These words come from the C++ runtime when a program aborts, so they are
                    // looked for as well as the status.
                    EXPECT_FALSE(finished.err.contains(u"pure virtual") || finished.err.contains(u"terminate"))
                        << context;
                }
            }
            QFile copy(target);
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), targetBytes) << what;
            EXPECT_TRUE(BadFiles::kept(form, path, target)) << what;
            ::chmod(QFile::encodeName(path).constData(), 0600);
            // The bad form may be a folder or a single entry, so both ways of removing it are
            // tried. The mode is reset before that.
            QDir(path).removeRecursively();
            QFile::remove(path);
        }
    }
    ::chown(top.constData(), 0, 0);
}

TEST_F(CommandLineProcess, ManyCommandsAtOnceAreAllServedByTheRunningApplication)
{
    // Each command used to hold the command turn through a wait on the
    // application's lock, so with an application running the commands
    // behind queued past the turn's limit and were refused.
    const WatchAlert alert = storeAlert();
    QProcess server;
    serve(server, QStringLiteral("answer"));
    QProcessEnvironment env = environment();
    // The short waits of environment() would run out for the commands at the back of the queue, so
    // both are raised to 60 seconds. What is tested is that the commands are served, not how fast.
    env.insert(QStringLiteral("QUENLARK_TEST_CHANNEL_WAITS"), QStringLiteral("60,60"));
    constexpr int count = 60;
    std::vector<std::unique_ptr<QProcess>> commands;
    for (int i = 0; i < count; ++i) {
        auto command = std::make_unique<QProcess>();
        command->setProcessEnvironment(env);
        // Even numbers add a note and odd ones set a mute, so both kinds of request arrive mixed.
        // The notes n0, n2 up to n58 differ in text, because a repeated note would be taken as
        // already applied and not be counted.
        command->start(QStringLiteral(QUENLARK_EXECUTABLE),
                       i % 2 ? QStringList{QStringLiteral("--mute"), QStringLiteral("30m")}
                             : QStringList{QStringLiteral("--alert"), uuidText(alert.id), QStringLiteral("note"),
                                           QStringLiteral("n") + QString::number(i)});
        command->closeWriteChannel();
        commands.push_back(std::move(command));
    }
    int served = 0;
    // The commands already run side by side; waiting in the order of their start only decides when
    // each result is read.
    for (const auto &command : commands) {
        EXPECT_TRUE(command->waitForFinished(120000));
        const QString err = QString::fromUtf8(command->readAllStandardError());
        EXPECT_EQ(command->exitCode(), 0) << err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(command->readAllStandardOutput()).contains(u"(by the running app)"));
        // The comparison adds 1 or 0, so served ends as the number of commands that succeeded.
        served += command->exitCode() == 0;
    }
    EXPECT_EQ(served, count);
    stop(server);
    const auto stored = AlertStore(path(QStringLiteral("alerts.json"))).alert(alert.id);
    ASSERT_TRUE(stored);
    // The activity list holds more than notes, so only entries of that kind are counted. Half of
    // the 60 commands sent one, so 30 are expected, and fewer would mean that changes had
    // overwritten each other.
    EXPECT_EQ(std::count_if(stored->activity.begin(), stored->activity.end(),
                            [](const WatchAlert::Activity &a) { return a.kind == WatchAlert::Activity::Kind::note; }),
              count / 2);
}

// The same held command.lock gets two explanations, depending on whether an application runs.
// Without one, its holder may be busy with the files; with one, changes go through the
// application, so a turn held this long means the holder is stuck.
TEST_F(CommandLineProcess, AStalledTurnIsNamedForWhatItIs)
{
    // The wait is shortened from its 10 s; the sentence names what was waited.
    const auto mute = [this] {
        // Does the work of run() by hand, because run() takes no environment and the shorter wait
        // is needed here alone.
        QProcess command;
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("QUENLARK_TEST_COMMAND_TURN_WAIT"), QStringLiteral("0.3"));
        command.setProcessEnvironment(env);
        command.start(QStringLiteral(QUENLARK_EXECUTABLE), {QStringLiteral("--mute"), QStringLiteral("30m")});
        command.closeWriteChannel();
        EXPECT_TRUE(command.waitForFinished(60000));
        return Finished{command.exitCode(), QString::fromUtf8(command.readAllStandardOutput()),
                        QString::fromUtf8(command.readAllStandardError())};
    };
    // Held through both runs and closed only at the end, so neither command ever gets its turn.
    const int turn = lock(QStringLiteral("command.lock"));
    // Without the application, the turn's holder is changing the files.
    const Finished changing = mute();
    EXPECT_EQ(changing.status, 1);
    EXPECT_EQ(changing.err, QStringLiteral("\u2717 Another Quenlark command has been changing this home's files for "
                                           "0.3 s. Nothing was changed; try again when it has finished.\n"));
    // With it, no command changes the files: the holder has stalled.
    QProcess server;
    serve(server, QStringLiteral("hold"));
    const Finished result = mute();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, QStringLiteral("\u2717 Another Quenlark command has held this home's command turn for 0.3 s "
                                         "without finishing (it may be stopped). Nothing was changed; try again when "
                                         "it has ended.\n"));
    ::close(turn);
    stop(server);
    // Both messages promise that nothing was changed, and this checks that promise for the two
    // runs together.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("mute.json"))));
}
