/*
 * Decides what a provider's cell shows: its headline figure, the message that stands in when there
 * is none, its row counts and its glyph's JSON form. Most choices are ordered fallbacks in which
 * the first available value wins. A local runtime takes its own branch, because its figures come
 * from a loaded model and not from limit windows. It is also split into one cell per model, and
 * those cells are then put back into the order of an earlier list by their ids.
 */
#include "Usage/ProviderSnapshot.h"

#include "Usage/UsageNumbers.h"

#include <QtCore/QJsonArray>
#include <QtCore/QSet>

namespace {

// Indexed by the glyph's kind when writing and turned back into a kind from the position when
// reading, so the order must match the enum. The loop in fromJson repeats the length of five.
const char *const providerGlyphKeys[] = {"snowflake", "mark", "symbol", "agents", "modelBrand"};
const QStringList providerGlyphAgentKinds = {QStringLiteral("claude"), QStringLiteral("codex"), QStringLiteral("cortex"),
                                             QStringLiteral("cursor"), QStringLiteral("vibe")};

} // namespace

// Writes one key naming the kind, with the value under "_0" inside it: a symbol gives {"symbol":
// {"_0": "server.rack"}}. A snowflake carries no value and gives {"snowflake": {}}.
QJsonObject ProviderGlyph::toJson() const
{
    QJsonObject payload;
    if (kind == Kind::agents)
        payload.insert(QStringLiteral("_0"), QJsonArray::fromStringList(agents));
    else if (kind != Kind::snowflake)
        payload.insert(QStringLiteral("_0"), name);
    return QJsonObject{{QLatin1String(providerGlyphKeys[int(kind)]), payload}};
}

std::optional<ProviderGlyph> ProviderGlyph::fromJson(const QJsonObject &object, QString *error)
{
    const auto fail = [&](const QString &why) -> std::optional<ProviderGlyph> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    int found = -1, count = 0;
    for (int i = 0; i < 5; ++i)
        if (object.contains(QLatin1String(providerGlyphKeys[i]))) {
            found = i;
            ++count;
        }
    // Only known keys are counted, so an unknown extra key is ignored, while two known ones are
    // refused because the kind would be ambiguous.
    if (count != 1)
        return fail(QStringLiteral("Invalid number of keys found, expected one."));
    const QJsonValue inner = object.value(QLatin1String(providerGlyphKeys[found]));
    if (!inner.isObject())
        return fail(QStringLiteral("The glyph's value is not an object."));
    ProviderGlyph glyph;
    glyph.kind = Kind(found);
    if (glyph.kind == Kind::snowflake)
        return glyph;
    const QJsonValue payload = inner.toObject().value(QStringLiteral("_0"));
    if (glyph.kind == Kind::agents) {
        if (!payload.isArray())
            return fail(QStringLiteral("The glyph's agents are not a list."));
        for (const QJsonValue &agent : payload.toArray()) {
            // An entry that is not text converts to an empty string, which is not in the list, so
            // it is refused here too. An empty list of agents is accepted.
            if (!providerGlyphAgentKinds.contains(agent.toString()))
                return fail(QStringLiteral("\"%1\" is not an agent.").arg(agent.toString()));
            glyph.agents.append(agent.toString());
        }
        return glyph;
    }
    if (!payload.isString())
        return fail(QStringLiteral("The glyph has no \"_0\" text."));
    glyph.name = payload.toString();
    // Brand names are checked while reading, so a glyph returned from here names a family that
    // LocalModelBrands knows.
    if (glyph.kind == Kind::modelBrand && !LocalModelBrands::fromRawValue(glyph.name))
        return fail(QStringLiteral("\"%1\" is not a model family.").arg(glyph.name));
    return glyph;
}

// Without a chosen id the first window leads, but an id that matches no window gives null and does
// not fall back to the first. The pointer refers into this snapshot's own list, so it lasts only
// while the snapshot lives and its windows stay unchanged.
const LimitWindow *ProviderSnapshot::headline() const
{
    if (!headlineID)
        return windows.isEmpty() ? nullptr : &windows.first();
    for (const LimitWindow &w : windows)
        if (w.id == *headlineID)
            return &w;
    return nullptr;
}

const LimitWindow *ProviderSnapshot::weeklyWindow() const
{
    // When both ids name the same window, it is left to headline() alone, so one limit is not
    // returned in both roles.
    if (!weeklyID || (headlineID && *headlineID == *weeklyID))
        return nullptr;
    for (const LimitWindow &w : windows)
        if (w.id == *weeklyID)
            return &w;
    return nullptr;
}

bool ProviderSnapshot::hasReading() const
{
    return localRuntime || localModel || !windows.isEmpty();
}

QString ProviderSnapshot::headlineText(const QLocale &locale) const
{
    if (kind == ProviderKind::localRuntime) {
        // Performance takes precedence when asked for, and a missing measurement then shows a dash
        // with its unit instead of falling back to memory.
        if (showsLocalPerformance)
            return localPerformance ? localPerformance->headlineText(locale) : QStringLiteral("— tok/s");
        return localModel ? localModel->memoryText(locale) : QStringLiteral("—");
    }
    const LimitWindow *h = headline();
    if (!h)
        return QStringLiteral("—");
    // Used text appears twice in this chain: first if the window prefers it, and again further
    // down when neither a fraction nor a remaining count exists. A window with a fraction of 0.42
    // and 500 remaining therefore shows the percentage, unless its used text is preferred.
    if (h->prefersUsedText && h->usedText)
        return *h->usedText;
    if (h->usedFraction)
        return UsageNumbers::percentText(*h->usedFraction) + QLatin1Char('%');
    if (h->remaining)
        return UsageNumbers::compactCount(*h->remaining);
    if (h->usedText)
        return *h->usedText;
    if (h->used)
        return UsageNumbers::compactCount(*h->used);
    return QStringLiteral("—");
}

// None means there is something better to show than a message. Status is consulted only when no
// reading exists, so an error after an earlier reading does not hide that reading here.
std::optional<QString> ProviderSnapshot::statusMessage() const
{
    if (kind == ProviderKind::localRuntime) {
        if (localModel)
            return std::nullopt;
        // A runtime that answered with models needs no message, as its cells speak for it; one
        // that answered with none reports that through its summary.
        if (localRuntime)
            return localRuntime->models.isEmpty() ? std::optional<QString>(localRuntime->summary()) : std::nullopt;
        if (status.kind == ProviderStatus::Kind::error)
            return status.text;
        return QStringLiteral("Connecting to ") + displayName + QStringLiteral("…");
    }
    if (hasReading())
        return std::nullopt;
    switch (status.kind) {
    case ProviderStatus::Kind::ok:
    // Stale can be reached here only without a reading, since one would have returned above, so it
    // is worded like a provider that has not been checked yet.
    case ProviderStatus::Kind::stale: return QStringLiteral("Waiting for the first check…");
    case ProviderStatus::Kind::unsupported: return status.text;
    case ProviderStatus::Kind::error: return QStringLiteral("Couldn't run the watch — ") + status.text;
    case ProviderStatus::Kind::needsAuth:
        return QStringLiteral("Set up a connection for ") + displayName + QStringLiteral(" in ~/.snowflake/connections.toml");
    case ProviderStatus::Kind::signedOutByOwner:
        return QStringLiteral("Claude Code emptied this profile's saved login — it does that to every profile at once after "
                              "it updates itself. Sign in again to ")
            + displayName + QStringLiteral(" to read your usage.");
    case ProviderStatus::Kind::accessDenied:
        return QStringLiteral("The keyring refused Quenlark access to ") + displayName
            + QStringLiteral("'s saved login. Use Allow access… in Settings to ask again.");
    }
    return std::nullopt;
}

// Counts distinct group names and skips windows without one: groups a, a, b and none give 2.
int ProviderSnapshot::windowGroupCount() const
{
    QSet<QString> groups;
    for (const LimitWindow &w : windows)
        if (w.group)
            groups.insert(*w.group);
    return int(groups.size());
}

int ProviderSnapshot::compactRowCount() const
{
    int n = 0;
    for (const LimitWindow &w : windows)
        n += w.isCompact() ? 1 : 0;
    return n;
}

int ProviderSnapshot::moneyRowCount() const
{
    int n = 0;
    for (const LimitWindow &w : windows)
        n += w.money ? 1 : 0;
    return n;
}

QList<ProviderSnapshot> ProviderSnapshot::notchSnapshots() const
{
    // Other providers and cells already made for a model return themselves, so calling this on its
    // own results changes nothing. A runtime without a reading yields an empty list and thus no
    // cell at all.
    if (kind != ProviderKind::localRuntime || localModel)
        return {*this};
    QList<ProviderSnapshot> cells;
    if (!localRuntime)
        return cells;
    for (const LocalRuntimeModel &model : localRuntime->models) {
        ProviderSnapshot cell;
        // Built from the source id and the model name, so a model keeps its id from one reading to
        // the next. ProviderOrder::cells relies on that to find it again.
        cell.id = id + QStringLiteral(":model:") + model.name;
        cell.displayName = displayName;
        cell.fidelity = fidelity;
        cell.status = status;
        cell.kind = kind;
        // A model carries its own family's mark when its name names one;
        // otherwise the runtime's glyph. Never another brand's logo.
        auto brand = LocalModelBrands::detect(model.name);
        // The key is tried only when the name gives no family: a model named "custom" with the key
        // "qwen3:8b" gets the Qwen mark.
        if (!brand && model.modelKey)
            brand = LocalModelBrands::detect(*model.modelKey);
        cell.glyph = brand ? ProviderGlyph::ofModel(*brand) : glyph;
        cell.localModel = model;
        cell.localRuntimeMeasuresSpeed = localRuntime->measuresSpeed;
        cell.sourceProviderID = id;
        cells.append(cell);
    }
    return cells;
}

namespace ProviderOrder {

// Expands each snapshot in turn and, for a local runtime, holds its cells in the order they had in
// kept. With kept A, B, C and new cells C, A, D the result is A, C, D: B is gone and D, being new,
// comes last. Only ids are taken from kept; the contents are those of the new snapshots.
QList<ProviderSnapshot> cells(const QList<ProviderSnapshot> &snapshots, const QList<ProviderSnapshot> &kept)
{
    QList<ProviderSnapshot> result;
    for (const ProviderSnapshot &snapshot : snapshots) {
        QList<ProviderSnapshot> expanded = snapshot.notchSnapshots();
        if (snapshot.kind == ProviderKind::localRuntime && !kept.isEmpty()) {
            QList<ProviderSnapshot> ordered;
            for (const ProviderSnapshot &old : kept)
                for (qsizetype i = 0; i < expanded.size(); ++i)
                    if (expanded.at(i).id == old.id) {
                        // Taking the cell out leaves only unmatched ones in expanded, which are
                        // appended afterwards in their own order. The loop must stop here because
                        // the removal shifts the remaining positions.
                        ordered.append(expanded.takeAt(i));
                        break;
                    }
            ordered.append(expanded);
            expanded = ordered;
        }
        result.append(expanded);
    }
    return result;
}

} // namespace ProviderOrder
