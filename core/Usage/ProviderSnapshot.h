#pragma once
// The value of one island cell beyond monitors: its windows, status and
// glyph, a local runtime's models, an agent account's tokens and credits,
// and the texts the cell and its card derive from them; how a runtime cell
// splits into one cell per model and the order cells are laid out in.

#include "Usage/CodexUsage.h"
#include "Usage/LocalRuntime.h"
#include "Usage/UsageDetail.h"
#include "Usage/UsageWindows.h"

#include <QtCore/QJsonObject>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <optional>

struct ProviderGlyph {
    enum class Kind { snowflake, mark, symbol, agents, modelBrand };
    Kind kind = Kind::snowflake;
    QString name;       // provider id, symbol name or model brand
    QStringList agents; // agent kinds, in order
    static ProviderGlyph mark(const QString &provider) { return {Kind::mark, provider, {}}; }
    static ProviderGlyph symbol(const QString &name) { return {Kind::symbol, name, {}}; }
    static ProviderGlyph ofAgents(const QStringList &kinds) { return {Kind::agents, {}, kinds}; }
    static ProviderGlyph ofModel(LocalModelBrand brand) { return {Kind::modelBrand, LocalModelBrands::rawValue(brand), {}}; }
    // {"mark": {"_0": "github"}}; exactly one known key.
    QJsonObject toJson() const;
    static std::optional<ProviderGlyph> fromJson(const QJsonObject &object, QString *error = nullptr);
    bool operator==(const ProviderGlyph &) const = default;
};

enum class ProviderKind { usage, localRuntime };
enum class Fidelity { official, derived, manual };

struct ProviderStatus {
    enum class Kind { ok, stale, unsupported, error, needsAuth, signedOutByOwner, accessDenied };
    Kind kind = Kind::ok;
    QString text;        // unsupported: the sentence; error: the failure
    QDateTime since;     // stale
    bool operator==(const ProviderStatus &) const = default;
};

struct UsageCardAction {
    QString title;
    QUrl url;
    bool acknowledges = false;
    bool operator==(const UsageCardAction &) const = default;
};

struct ProviderSnapshot {
    QString id;
    QString displayName;
    ProviderGlyph glyph;
    Fidelity fidelity = Fidelity::official;
    ProviderStatus status;
    QList<LimitWindow> windows;
    std::optional<QString> headlineID;
    std::optional<QString> weeklyID;
    std::optional<UsageBlock> block;
    ProviderKind kind = ProviderKind::usage;
    std::optional<LocalRuntimeReading> localRuntime;
    std::optional<LocalRuntimeModel> localModel;
    std::optional<LocalModelPerformance> localPerformance;
    bool showsLocalPerformance = false;
    std::optional<double> localContextFraction;
    std::optional<LocalTokenLedger::Summary> localLedger;
    bool localRuntimeMeasuresSpeed = false;
    std::optional<QString> sourceProviderID;
    std::optional<QString> customIconFilename;
    QStringList agents;
    bool opensAgentCards = false;
    bool keepsSessionOrder = false;
    std::optional<UsageCardAction> action;
    std::optional<CodexTokenUsage> tokenUsage;
    std::optional<QString> plan;
    std::optional<CodexResetCredits> resetCredits;
    int usageDetailGroups = 0; // visible groups of an API account's usage detail
    std::optional<ProviderUsageDetail> usageDetail;

    const LimitWindow *headline() const;
    const LimitWindow *weeklyWindow() const;
    bool hasReading() const;
    QString headlineText(const QLocale &locale = QLocale()) const;
    std::optional<QString> statusMessage() const;
    int windowGroupCount() const;
    // One-line rows; money windows are counted by moneyRowCount alone.
    int compactRowCount() const;
    int moneyRowCount() const;
    int localLedgerRowCount() const { return localLedger ? 5 : 0; }
    // A runtime cell becomes one cell per loaded model; others stay as they are.
    QList<ProviderSnapshot> notchSnapshots() const;
    bool operator==(const ProviderSnapshot &) const = default;
};

namespace ProviderOrder {
// The cells to show: each snapshot expanded; a runtime's model cells keep
// the places they had among `kept`, new models follow in the reading's order.
QList<ProviderSnapshot> cells(const QList<ProviderSnapshot> &snapshots, const QList<ProviderSnapshot> &kept);
} // namespace ProviderOrder
