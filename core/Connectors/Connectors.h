#pragma once
// The connector contract: what every provider (a SQL warehouse, a hosted
// service, a mail account, a local source) offers the watch engine, the
// connector forms, the monitor editor and the command line, and the small
// records that cross between them.
//
// Refinements that only add operations (ChangeAnnouncing here; item
// detailing, choice listing and JSON sampling elsewhere) are separate
// interfaces that a provider class inherits beside ConnectorProvider and that
// callers find with dynamic_cast. Only a refinement that supplies defaults of
// the contract itself (the locally stored provider) derives from
// ConnectorProvider, so a provider never holds two ConnectorProvider bases.

#include "Connectors/ItemFact.h"
#include "Connectors/Rows.h"
#include "Support/Errors.h"
#include "Connectors/AlertRule.h"

#include <QtCore/QDateTime>
#include <QtCore/QHashFunctions>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <concepts>
#include <optional>

class JSONValue;
class JsonReader;
struct WatchDefinition;
struct StatementRequest; // defined beside the Snowflake connection it carries

// Form values: field id to text. The connector's name travels under "name",
// the optional token expiry day ("yyyy-MM-dd") under "expires". A provider
// never hands a secret back in values it returns.
using FormValues = QMap<QString, QString>;

namespace FormValueChecks {

// The check every provider applies to its secret field. `name` is the
// secret's name as a phrase ("personal access token"). The value is taken as
// passed: callers trim it first when surrounding blanks are to be forgiven.
std::optional<QString> secretProblem(const QString &value, const QString &name);

} // namespace FormValueChecks

// One entry of a picker, of a field's fixed options, or of what a sign-in
// test reached.
struct Choice {
    QString id;
    QString title;
    std::optional<QString> detail;

    bool operator==(const Choice &) const = default;
};
size_t qHash(const Choice &choice, size_t seed = 0) noexcept;

// One saved connector as lists, pickers and the command line show it.
struct Connector {
    QString provider;
    QString name;
    std::optional<QString> detail;
    bool isDefault = false;
    std::optional<QString> problem;

    // "github/work"
    QString id() const;
    // Whether the monitor runs on this connector: same provider, and either
    // the named connector or, when the monitor names none, the default one.
    bool isUsedBy(const WatchDefinition &definition) const;

    bool operator==(const Connector &) const = default;
};

struct ConnectorField {
    struct Kind {
        enum class Type { choice, text, identifier, secret, date };

        Type type = Type::text;
        QList<Choice> choices; // the options of a choice field; empty otherwise

        static Kind choice(QList<Choice> choices) { return {Type::choice, std::move(choices)}; }
        static Kind text() { return {Type::text, {}}; }
        static Kind identifier() { return {Type::identifier, {}}; }
        static Kind secret() { return {Type::secret, {}}; }
        static Kind date() { return {Type::date, {}}; }

        bool operator==(const Kind &) const = default;
    };

    QString id;
    QString label;
    QString placeholder;
    std::optional<QString> hint;
    Kind kind;
    bool isRequired = false;
    QString group;
    std::optional<QUrl> helpURL;

    ConnectorField() = default;
    // The help address comes before the group here, although the group is
    // stored first.
    ConnectorField(QString id, QString label, QString placeholder, std::optional<QString> hint, Kind kind,
                   bool isRequired, std::optional<QUrl> helpURL, QString group)
        : id(std::move(id)), label(std::move(label)), placeholder(std::move(placeholder)),
          hint(std::move(hint)), kind(std::move(kind)), isRequired(isRequired), group(std::move(group)),
          helpURL(std::move(helpURL)) {}

    bool operator==(const ConnectorField &) const = default;
};

// A structured account of what the credentials can see.
struct ConnectorReach {
    QString headline;
    QList<Choice> items;
    std::optional<QString> hint;
    bool isProblem = false;

    bool operator==(const ConnectorReach &) const = default;
};

// The answer of a sign-in test.
struct ConnectorIdentity {
    QStringList summary;
    std::optional<ConnectorReach> reach;

    bool operator==(const ConnectorIdentity &) const = default;
};

struct MonitorKind {
    // How rows of a kind are counted in text.
    struct Noun {
        QString one;
        QString many;

        // "row" / "rows": for monitors of no known kind.
        static Noun row();
        // "1 failed run", "0 failed runs", "-1 failed runs".
        QString count(qint64 number) const;

        // {"many": ..., "one": ...}; both keys are required when read.
        JSONValue toJSON() const;
        static Noun decode(const JsonReader &reader);

        bool operator==(const Noun &) const = default;
    };

    QString provider;
    QString id; // "airtable.records"
    QString title;
    QString subtitle;
    QString symbol;
    QStringList identityColumns;
    QString queryPlaceholder;
    std::optional<QString> queryHint;
    std::optional<QString> freshnessColumn;
    Noun noun;
    std::optional<QString> alertColumn;
    std::optional<QString> countdownColumn;
    AlertRule defaultAlert;
    std::optional<qint64> defaultInterval; // seconds; absent: the engine's default
    QString rowLine;
    // How long one check of the kind may take, in seconds; absent: the
    // engine's default (CheckDeadline::defaultBudget).
    std::optional<qint64> budgetSeconds;
    // Whether an empty query means something for the kind (every open item,
    // the default search); a kind that runs the text as SQL needs one.
    bool emptyQueryAllowed = false;

    // The text before the first "." of a kind id, or the whole id without one.
    static QString providerOfKind(QStringView kind);

    bool operator==(const MonitorKind &) const = default;
};
size_t qHash(const MonitorKind::Noun &noun, size_t seed = 0) noexcept;
size_t qHash(const MonitorKind &kind, size_t seed = 0) noexcept;

// The kinds that give the empty query a meaning, as the providers built so
// far declare them (MonitorKind::emptyQueryAllowed). The file reader and the
// editor ask it; every registry notes its providers' kinds when built.
namespace EmptyQueries {
void note(const QList<MonitorKind> &kinds);
bool allowed(const QString &kind);
} // namespace EmptyQueries

// What one run of a monitor's query returns. An incomplete answer still
// succeeds; the reason is among the warnings and the engine neither alerts on
// it nor remembers its rows.
struct QueryAnswer {
    ResultSet result;
    QStringList warnings;
    std::optional<QDateTime> nextChange;
    bool isComplete = true;
};

// The query tags a provider marks its requests with.
namespace QueryTags {
inline QString scheduled(const QString &monitorId) { return QStringLiteral("quenlark:") + monitorId; }
inline QString oneOff() { return QStringLiteral("quenlark:test"); }
} // namespace QueryTags

// One kind of connector. Providers are plain values built together with a
// registry; every operation is const because what changes (saved connectors,
// secrets, caches) lives in the shared services they were given. `test` and
// `run` block: callers run them off the main thread.
class ConnectorProvider {
public:
    virtual ~ConnectorProvider();

    // The lower-case id ("snowflake", "github"): the part before the "." of
    // every kind id it offers.
    virtual QString id() const = 0;
    virtual QString name() const = 0;
    virtual QString queryLanguage() const = 0;
    virtual QList<MonitorKind> monitorKinds() const = 0;
    // The form's own fields, "name" among them; the form shows formFields().
    virtual QList<ConnectorField> fields() const = 0;
    // Read afresh on every call.
    virtual QList<Connector> connectors() const = 0;
    virtual QString suggestedName(const FormValues &values) const = 0;
    // Values to merge into the form when the field `fieldId` takes `value`.
    virtual std::optional<FormValues> valuesChoosing(const QString &value, const QString &fieldId) const;
    virtual std::optional<QString> problemAdding(const FormValues &values) const = 0;
    virtual void add(const FormValues &values) const = 0;
    // Never holds the secret.
    virtual std::optional<FormValues> valuesOf(const QString &connectorName) const = 0;
    // Blank secret fields filled from the named connector's saved secret.
    virtual FormValues keepingSecrets(const FormValues &values, const QString &connectorName) const = 0;
    virtual std::optional<QString> problemUpdating(const QString &connectorName,
                                                   const FormValues &values) const = 0;
    virtual void update(const QString &connectorName, const FormValues &values) const = 0;
    virtual void remove(const QString &connectorName) const = 0;
    virtual QString testNote() const;
    // Signs in with the values as given; saves nothing.
    virtual ConnectorIdentity test(const FormValues &values) const = 0;
    virtual QueryAnswer run(const WatchDefinition &definition, const QString &queryTag) const = 0;
    // Facts about a monitor's setting from the definition, saved connectors
    // and cached names alone: never waits, never fails.
    virtual QList<ItemDetailFact> context(const WatchDefinition &definition) const = 0;
    virtual std::optional<QString> queryProblem(const QString &kind, const QString &query) const;

    // fields() with the optional token expiry field right after the last
    // secret field.
    QList<ConnectorField> formFields() const;
    // Fails with the unknown-kind error when the monitor's kind is not this
    // provider's. Called before every run.
    void refuseUnlessOwning(const WatchDefinition &definition) const;
};

// The optional token expiry field formFields() adds.
ConnectorField expiryField(const QString &group);

// A provider whose source announces its own changes (calendars, reminders);
// the application listens for the notification and re-checks that provider.
class ChangeAnnouncing {
public:
    virtual ~ChangeAnnouncing();
    virtual QString changeNotification() const = 0;
};

// Runs one SQL statement; blocking.
class StatementExecuting {
public:
    virtual ~StatementExecuting();
    virtual ResultSet execute(const StatementRequest &request) const = 0;
};

// An error the user fixes in a pane of Settings (granting access to mail,
// calendars, reminders or badges). Inherited beside QuenlarkError; callers
// find it with dynamic_cast and keep the address with the monitor.
class SettingsRecoverable {
public:
    virtual ~SettingsRecoverable();
    virtual QUrl settingsURL() const = 0;
};
