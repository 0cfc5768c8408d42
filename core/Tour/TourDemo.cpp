/*
 * Supplies the identity of the tour's pretend monitor and builds the shell script that plays an
 * agent's part. The script is put together as a list of lines: a banner, a few exchanges, a prompt
 * that waits for an answer, a closing exchange and a last wait. Each exchange prints one text to
 * the terminal and appends another, shaped by the agent's adapter, to the transcript, so the two
 * channels advance together.
 */
#include "Tour/TourDemo.h"

#include "Agents/AgentAdapter.h"
#include "Support/ShellQuoting.h"

namespace {

// The shortest decimal form with at least one digit after the point.
QString pause(double seconds)
{
    // Fifteen significant digits without trailing zeros: 1.2 gives "1.2", while 0 gives "0" and
    // needs the ".0" added below.
    QString text = QString::number(seconds, 'g', 15);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

QString TourDemo::monitorID()
{
    return QStringLiteral("quenlark.tour-demo");
}

QString TourDemo::monitorName()
{
    return QStringLiteral("Deploys (demo)");
}

bool TourDemo::isDemo(QStringView id)
{
    // Repeats the text monitorID() returns; change both together, or the demo is no longer
    // recognised.
    return id == u"quenlark.tour-demo";
}

QString TourDemo::agentScript(AgentKind kind, const QString &transcript)
{
    const AgentAdapter &adapter = AgentAdapters::adapter(kind);
    const QString log = ShellQuoting::quoted(transcript);
    const QString name = adapter.name();
    // A printed line, the reply the log gets for it, and the pause after it.
    auto say = [&](const QString &line, const QString &reply, double seconds) {
        // The texts are arguments to a fixed printf format, so a percent sign or backslash in them
        // prints as it stands.
        return QStringList{
            QStringLiteral("printf '%s\\n\\n' ") + ShellQuoting::quoted(line),
            QStringLiteral("printf '%s\\n' ") + ShellQuoting::quoted(adapter.replyLine(reply)) + QStringLiteral(" >> ") + log,
            QStringLiteral("sleep ") + pause(seconds),
        };
    };
    QStringList lines{
        QStringLiteral("printf '\\033[38;5;209m\u273B\\033[0m \\033[1m") + name
            + QStringLiteral("\\033[0m  \\033[2mdemo replay: no AI runs, nothing is changed\\033[0m\\n\\n'"),
        QStringLiteral("printf '\u2722 Reading the deploy log\u2026\\n\\n'"),
        QStringLiteral("sleep 1.6"),
    };
    lines += say(QStringLiteral("\u23FA The deploy of acme/web on main failed at Run database migrations."),
                 QStringLiteral("The deploy of acme/web on main failed at **Run database migrations**."), 1.2);
    lines += say(QStringLiteral("\u23FA Migration 0042_add_orders_index timed out after 300 s: the orders table was locked."),
                 QStringLiteral("Migration `0042_add_orders_index` timed out after 300 s: the orders table was locked."),
                 1.2);
    lines += say(QStringLiteral("\u23FA What I would do: 1. re-run once the lock clears, 2. roll back to v2.3.1, 3. watch "
                                "the next run."),
                 QStringLiteral("What I would do:\n1. Re-run the workflow once the lock clears\n2. Roll back to v2.3.1, "
                                "the last green deploy\n3. Leave it and watch the next run\n\nWhich one?"),
                 0.4);
    lines += QStringLiteral("printf '\\033[1m>\\033[0m '");
    // Blocks until the user enters a line; the answer is stored but changes nothing that follows.
    lines += QStringLiteral("read -r answer");
    lines += say(QStringLiteral("In a real session, ") + name + QStringLiteral(" would act on your answer now."),
                 QStringLiteral("In a real session, ") + name
                     + QStringLiteral(" would act on your answer now. For the demo, this is where it stops."),
                 0);
    // Holds the script open after the closing words until one more line or the end of input.
    lines += QStringLiteral("read -r _");
    return lines.join(u'\n');
}
