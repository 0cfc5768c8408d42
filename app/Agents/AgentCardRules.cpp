/*
 * Computes what the agent card shows from its arguments alone: time, zone, locale and the state
 * lookup are all passed in, so equal input gives equal output. Positions are zero-based
 * throughout, and counter() adds the one for display. The typing helpers belong together:
 * characterCount() measures a text in the same units that firstCharacters() cuts it by.
 */
#include "Agents/AgentCardRules.h"

#include "Support/LocalTimes.h"
#include <QtCore/QLocale>
#include <QtCore/QTextBoundaryFinder>

#include <algorithm>

namespace AgentCardRules {

std::optional<QColor> accent(const std::optional<AgentKind> &kind)
{
    if (!kind)
        return std::nullopt;
    switch (*kind) {
    case AgentKind::claude: return QColor(217, 119, 87);
    case AgentKind::cortex: return QColor(41, 181, 232);
    case AgentKind::vibe: return QColor(250, 80, 15);
    case AgentKind::codex:
    case AgentKind::cursor: return std::nullopt;
    }
    return std::nullopt;
}

QList<QUuid> siblings(const QList<AgentRecord> &records, const QUuid &id,
                      const std::function<AgentState(const QUuid &)> &state)
{
    std::optional<AgentRecord> shown;
    for (const AgentRecord &record : records)
        if (record.id == id)
            shown = record;
    // An unknown session, or one without a monitor, has nothing to step through and stands alone.
    if (!shown || !shown->monitorID)
        return {id};
    QList<AgentRecord> live;
    for (const AgentRecord &record : records) {
        if (record.monitorID != shown->monitorID || record.archived)
            continue;
        const AgentState::Kind kind = state(record.id).kind;
        if (kind == AgentState::Kind::failed || kind == AgentState::Kind::ended)
            continue;
        live.append(record);
    }
    // A stable sort keeps records with equal creation times in their given order, so the switcher
    // does not shuffle them between calls.
    std::stable_sort(live.begin(), live.end(),
                     [](const AgentRecord &a, const AgentRecord &b) { return a.createdAt < b.createdAt; });
    QList<QUuid> ids;
    for (const AgentRecord &record : live)
        ids.append(record.id);
    // An archived, failed or ended session was filtered out above but is still on screen, so it
    // needs a position for the counter and the switcher.
    if (!ids.contains(id))
        ids.append(id);
    return ids;
}

int before(int position, int count)
{
    // Adding count keeps the dividend from going negative, since % in C++ keeps the sign: position
    // 0 of 3 gives 2 % 3 = 2, the last one.
    return count > 0 ? (position - 1 + count) % count : 0;
}

int next(int position, int count)
{
    return count > 0 ? (position + 1) % count : 0;
}

QString counter(int position, int count)
{
    return QString::number(position + 1) + QStringLiteral(" of ") + QString::number(count);
}

std::optional<SubjectLine> subjectLine(const std::optional<AgentRecord> &record,
                                       const std::optional<AgentAlertFact> &alert, const QDateTime &now,
                                       const QTimeZone &zone, const QLocale &locale)
{
    // When the record names an alert that was not found, the monitor's line below is used instead.
    if (record && record->alertID() && alert) {
        const QDateTime detected = alert->detectedAt.toTimeZone(zone);
        const QString time = LocalTimes::hoursAndMinutes(locale, detected.time());
        // Both dates are taken in the same zone; otherwise a detection near midnight could count
        // as the wrong day.
        if (detected.date() == now.toTimeZone(zone).date())
            return SubjectLine{alert->headline, time};
        return SubjectLine{alert->headline, LocalTimes::dateAndTime(locale, detected)};
    }
    if (!record)
        return std::nullopt;
    return SubjectLine{QStringLiteral("The monitor, as it is now"),
                       LocalTimes::hoursAndMinutes(locale, record->createdAt.toTimeZone(zone).time())};
}

QString firstMessage(const AgentRecord &record)
{
    return QStringLiteral("> Help me with this Quenlark ")
           + (record.alertID() ? QStringLiteral("alert") : QStringLiteral("monitor")) + QStringLiteral(": ")
           + record.title;
}

QString workingWords(const AgentState &state, const std::optional<QString> &status, qsizetype entries)
{
    // Preparing wins over any status the chat reports; after that a reported status wins over the
    // stock words.
    if (state.kind == AgentState::Kind::preparing)
        return QStringLiteral("Gathering the alert\u2019s context\u2026");
    if (status)
        return *status;
    return entries == 0 ? QStringLiteral("Investigating\u2026") : QStringLiteral("Working\u2026");
}

bool showsFooter(bool takesWords, const AgentState &state, bool hasAlertStatus)
{
    return takesWords || state.runs() || hasAlertStatus;
}

double contentHeight(double transcriptHeight, bool footer)
{
    // A transcript of 100 with a footer gives 100 + 54 + 0.94 + 44, about 198.94, so the result is
    // usually not a whole number.
    return transcriptHeight + headerHeight + hairline + (footer ? footerHeight : 0);
}

int typingStep(int characters)
{
    // Division rounded up: 40 characters give a step of 1, 41 give 2 and are whole after 21 steps.
    // The minimum of 1 keeps the step from being zero for an empty text.
    return std::max(1, (characters + 39) / 40);
}

int characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // The finder starts at 0 and returns -1 past the last boundary, so an empty text counts 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString firstCharacters(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // Asking for more characters than there are keeps the whole text. As end only moves to
        // boundaries, an emoji made of several code units is never cut in half.
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

} // namespace AgentCardRules
