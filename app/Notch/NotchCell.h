#pragma once
// One cell of the island as the geometry and the views read it: a monitor, a
// token reminder, the mute, the agents or the "more" cell. The presenter
// builds them; the island only lays them out and draws them.

#include "Agents/ActivitySummary.h"
#include "Usage/UsageCardSections.h"
#include "Usage/UsageDetail.h"
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <optional>

// A measured row of a cell: the ring draws the headline row, the card lists
// every row.
struct NotchRow {
    QString id;
    QString label;
    std::optional<QString> group;
    std::optional<double> usedFraction;
    std::optional<double> used;
    std::optional<double> remaining;
    QString detail;
    QString usedText;
    bool prefersUsedText = false;
    bool money = false;
    std::optional<QString> currency; // a money row's ISO currency code
    // The card's right-hand text when it is not the row's value: a usage
    // window's reset time, a money row's share used.
    std::optional<QString> trailing;
    bool paceAhead = false; // the detail ends with a pace ahead of even use
    // The band a row insists on: 0 ample, 1 watch, 2 critical, 3 exhausted.
    std::optional<int> bandOverride;
    bool operator==(const NotchRow &) const = default;
};

// A link a card offers; `acknowledges` marks the item seen when opened.
struct NotchCardAction {
    QString title;
    QUrl url;
    bool acknowledges = false;
    bool operator==(const NotchCardAction &) const = default;
};

// What an agent of a cell is doing, as its activity ring shows it; the
// agent cells fill it in per cell key.
struct NotchActivity {
    enum class State { idle, working, waiting, success };
    State state = State::idle;
    int queued = 0;
    QString firstSession;
    bool operator==(const NotchActivity &) const = default;
};

// Where a cell's weekly window is drawn: WeeklyRing, shared with the agent
// views (Agents/ActivitySummary.h).

struct NotchCell {
    QString id;
    QString displayName;
    QString glyph; // a symbol name or a provider id
    std::optional<QString> statusMessage;
    QList<NotchRow> windows;
    std::optional<QString> headlineID;
    std::optional<QString> plan;
    std::optional<QString> blockSummary;
    std::optional<QString> localModelName;
    bool showsLocalPerformance = false;
    bool hasLocalLedger = false;
    bool tokenUsage = false;
    int resetCreditsAvailable = 0;
    int usageDetailGroups = 0;
    std::optional<NotchCardAction> action;
    QStringList agents;
    bool opensAgentCards = false;
    bool keepsSessionOrder = false; // its alert rows keep the order they are listed in
    std::optional<QString> sourceProviderID;
    std::optional<QString> weeklyID; // the window drawn as the thin weekly ring
    // The richer sections of the card, when a source fills them: one local
    // model's rows, an agent account's unused resets and token figures.
    std::optional<UsageCardSections::ModelSection> modelSection;
    // The ring's text when no row gives it: a model's speed or memory.
    std::optional<QString> headlineText;
    std::optional<CodexResetCredits> resetCredits;
    std::optional<CodexTokenUsage> tokenUsageRecord;
    // An API account's usage over a period, when it has any.
    std::optional<ProviderUsageDetail> usageDetail;
    bool stale = false;              // the reading is old
    bool blocked = false;            // the cell carries a block: drawn exhausted

    // Rows without a used fraction that carry a count or a detail: one line each.
    int compactRowCount() const;
    int windowGroupCount() const;
    int moneyRowCount() const;
    const NotchRow *headline() const;
    const NotchRow *weeklyWindow() const;
    // The key sessions and refresh marks are filed under.
    QString key() const { return sourceProviderID.value_or(id); }
    bool operator==(const NotchCell &) const = default;
};
