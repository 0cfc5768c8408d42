/*
 * Maps the state words of issues, changes and CI runs to a label and a tone, and picks the run
 * facts worth showing. The functions keep no state. Both mappings test the words they know first
 * and send an unknown one through humanized with a neutral tone, so a new word from a service
 * still shows up readable.
 */
#include "Services/CodeHosting/CodeHosting.h"

#include "Support/Text.h"

using namespace Qt::StringLiterals;
using Tone = ItemDetail::Tone;

QString CodeHosting::humanized(const QString &word)
{
    return Text::wordsOfIdentifier(word);
}

// The order of checks decides. The merged flag comes first, because a merged change can also be
// reported as closed. Draft replaces an open, missing or unknown state but not a closed one.
CodeHosting::State CodeHosting::reviewState(const std::optional<QString> &state, bool isChange, bool draft,
                                            bool merged, const std::optional<QString> &reason)
{
    if (merged)
        return {u"Merged"_s, Tone::closed};
    if (!state)
        return draft ? State{u"Draft"_s, Tone::neutral} : State{std::nullopt, Tone::neutral};
    if (*state == u"merged"_s)
        return {u"Merged"_s, Tone::closed};
    if (*state == u"open"_s)
        return draft ? State{u"Draft"_s, Tone::neutral} : State{u"Open"_s, Tone::open};
    if (*state == u"closed"_s) {
        if (isChange)
            return {u"Closed"_s, Tone::failed};
        // The reason counts for issues alone, as a closed change has returned by now. An absent
        // reason matches neither word and ends as plain "Closed".
        if (reason == u"not_planned"_s)
            return {u"Not planned"_s, Tone::neutral};
        if (reason == u"duplicate"_s)
            return {u"Duplicate"_s, Tone::neutral};
        return {u"Closed"_s, Tone::closed};
    }
    if (draft)
        return {u"Draft"_s, Tone::neutral};
    return {humanized(*state), Tone::neutral};
}

CodeHosting::State CodeHosting::runState(const std::optional<QString> &word)
{
    if (!word)
        return {std::nullopt, Tone::neutral};
    const QString &w = *word;
    if (w == u"failure"_s)
        return {u"Failed"_s, Tone::failed};
    if (w == u"timed_out"_s || w == u"startup_failure"_s)
        return {humanized(w), Tone::failed};
    if (w == u"action_required"_s)
        return {u"Action required"_s, Tone::warning};
    if (w == u"success"_s)
        return {u"Succeeded"_s, Tone::success};
    if (w == u"in_progress"_s || w == u"queued"_s || w == u"requested"_s || w == u"waiting"_s || w == u"pending"_s)
        return {humanized(w), Tone::progress};
    return {humanized(w), Tone::neutral};
}

// Missing and empty values are both skipped, so the list may come back empty. Attempt 1 adds
// nothing, attempt 2 does.
QList<ItemDetail::Fact> CodeHosting::runFacts(const std::optional<QString> &branch, const std::optional<QString> &sha,
                                              const std::optional<QString> &event,
                                              const std::optional<qint64> &attempt)
{
    QList<ItemDetail::Fact> facts;
    if (branch && !branch->isEmpty())
        facts.append({u"Branch"_s, *branch});
    if (sha && !sha->isEmpty())
        facts.append({u"Commit"_s, sha->left(7)});
    if (event && !event->isEmpty())
        facts.append({u"Event"_s, *event});
    if (attempt && *attempt >= 2)
        facts.append({u"Attempt"_s, QString::number(*attempt)});
    return facts;
}
