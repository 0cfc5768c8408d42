#pragma once
// The decisions of the agent card: its accent, the sessions its switcher
// steps through, the line under its title, the working line's words,
// whether its footer shows and the height it asks for, and the typing pace
// of arriving replies.

#include "Agents/AgentCenterViewing.h"
#include "Agents/AgentRecord.h"
#include "Agents/AgentState.h"

#include <QtGui/QColor>

#include <functional>

namespace AgentCardRules {

constexpr double headerHeight = 54;
constexpr double hairline = 110.0 / 117.0;
constexpr double footerHeight = 44;

// The agent's brand colour; none for Codex, Cursor and a missing record
// (the primary text colour then).
std::optional<QColor> accent(const std::optional<AgentKind> &kind);

// The live sessions of the record's monitor by creation, oldest first, and
// the shown one last when it is not among them.
QList<QUuid> siblings(const QList<AgentRecord> &records, const QUuid &id,
                      const std::function<AgentState(const QUuid &)> &state);
// The positions "The session before" and "The next session" show, wrapping.
int before(int position, int count);
int next(int position, int count);
// "2 of 3".
QString counter(int position, int count);

struct SubjectLine {
    QString what;
    QString when;
    bool operator==(const SubjectLine &) const = default;
};
// The alert's headline and detection time (the time alone when it is
// today), else "The monitor, as it is now" and the session's start time.
std::optional<SubjectLine> subjectLine(const std::optional<AgentRecord> &record,
                                       const std::optional<AgentAlertFact> &alert, const QDateTime &now,
                                       const QTimeZone &zone, const QLocale &locale);

// "> Help me with this Quenlark alert: <title>".
QString firstMessage(const AgentRecord &record);
QString workingWords(const AgentState &state, const std::optional<QString> &status, qsizetype entries);
bool showsFooter(bool takesWords, const AgentState &state, bool hasAlertStatus);
double contentHeight(double transcriptHeight, bool footer);

// Characters revealed per step of 17.5 ms: a text of n characters is
// whole after at most 40 steps.
int typingStep(int characters);
// User-perceived characters (grapheme clusters).
int characterCount(const QString &text);
// The first `count` user-perceived characters.
QString firstCharacters(const QString &text, int count);

} // namespace AgentCardRules
