#pragma once
// The badge counts apps show on their taskbar icons (unread mail, messages,
// mentions), as the "dockbadges" connector watches them: the apps heard, the
// badge-count rule, the query of its two kinds, the rows of a check, the
// counts remembered between checks, the connector, its items and picker.
//
// On Linux the counts come from the launcher-entry signals apps broadcast on
// the session bus while they run (the application's listener implements
// DockBadgeSource); nothing can ask an app for its count, so the command line
// hears nothing and says so.

#include "Connectors/Choices.h"
#include "Connectors/DeclaredForms.h"
#include "Connectors/ItemDetailing.h"
#include "Connectors/ItemFields.h"
#include "Connectors/Items.h"
#include "Connectors/LocallyStoredProviders.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QUrl>

#include <mutex>

// One app heard on the taskbar.
struct DockApp {
    QString name;                    // the .desktop file's Name, else the desktop id
    std::optional<QString> bundleID; // the desktop id ("org.gnome.Evolution")
    std::optional<QUrl> url;         // the .desktop file
    std::optional<QString> badge;    // the badge text; absent without a badge

    QString key() const { return bundleID ? *bundleID : name; }
    // The badge as a count: absent without a badge, else at least 1.
    std::optional<qint64> count() const;
    static std::optional<qint64> count(const std::optional<QString> &badge);
    bool operator==(const DockApp &) const = default;
};

class DockBadgesError : public ProviderError {
public:
    enum class Case { invalid, noConnector, unknownKind, gone, noDock };
    static DockBadgesError invalid(QString message) { return {Case::invalid, std::move(message)}; }
    static DockBadgesError noConnector(std::optional<QString> name)
    {
        DockBadgesError e(Case::noConnector, name.value_or(QString()));
        e.m_named = name.has_value();
        return e;
    }
    static DockBadgesError unknownKind(QString kind) { return {Case::unknownKind, std::move(kind)}; }
    static DockBadgesError gone(QString app) { return {Case::gone, std::move(app)}; }
    static DockBadgesError noDock() { return {Case::noDock, {}}; }

    Case errorCase() const { return m_case; }
    QString message() const override;
    CheckErrorCategory checkCategory() const override;
    bool operator==(const DockBadgesError &other) const
    {
        return m_case == other.m_case && m_text == other.m_text && m_named == other.m_named;
    }

private:
    DockBadgesError(Case errorCase, QString text) : m_case(errorCase), m_text(std::move(text)) {}
    Case m_case;
    QString m_text;
    bool m_named = false;
};

// Where the counts come from.
class DockBadgeSource {
public:
    virtual ~DockBadgeSource();
    // Whether the counts can be heard at all (the session bus is reachable).
    virtual bool isTrusted() const = 0;
    virtual bool requestTrust() const { return isTrusted(); }
    // The apps heard, in the order first heard. Throws DockBadgesError.
    virtual QList<DockApp> dockApps() const = 0;
    // The display name of a desktop id, from its .desktop file.
    virtual std::optional<QString> appName(const QString &bundleID) const = 0;
    // Whether the counts are known for a check of this interval: something
    // was heard, or the source has listened for at least that long. Before,
    // a silent app may still have a badge that it has not announced yet.
    virtual bool knowsCounts(double intervalSeconds) const
    {
        Q_UNUSED(intervalSeconds)
        return true;
    }
};

// The source of a process that hears nothing: the command line.
class UnheardDockBadges final : public DockBadgeSource {
public:
    bool isTrusted() const override { return true; }
    QList<DockApp> dockApps() const override;
    std::optional<QString> appName(const QString &bundleID) const override;
    static QString sentence();
};

namespace DesktopEntries {
// The .desktop file of a desktop id in the XDG data folders, if any.
std::optional<QString> file(const QString &desktopID, const QStringList &dataDirs);
// Its Name (the unlocalised one), if any.
std::optional<QString> name(const QString &path);
// $XDG_DATA_HOME and $XDG_DATA_DIRS, with their defaults.
QStringList dataDirs();
} // namespace DesktopEntries

// The counts each "new unread" monitor saw at its last check.
class DockBadgeMemory {
public:
    using Counts = QHash<QString, qint64>;
    std::optional<Counts> counts(const QString &monitor) const;
    std::optional<Counts> exchange(const QString &monitor, Counts counts);

private:
    mutable std::mutex m_lock;
    QHash<QString, Counts> m_counts;
};

struct DockBadgesQuery {
    QStringList apps;
    qint64 above = 0;

    static auto form()
    {
        using F = DockBadgesQuery;
        return DeclaredForms::fields(DeclaredForms::written(u"apps", &F::apps, &appWords),
                                     DeclaredForms::written(u"above", &F::above, &aboveWords));
    }
    // "app:<name>" each without white space; "app:all" when none is left.
    static QStringList appWords(const QStringList &apps);
    // "above:<n>" from 1 up.
    static QStringList aboveWords(const qint64 &above);
    static DockBadgesQuery parse(const QString &text, const QString &kind);
    // The form shows the threshold kind's words, which the new-badge kind's are part of.
    static DockBadgesQuery read(const QString &text);
    QUENLARK_DECLARED_FORM(DockBadgesQuery);
};

namespace DockBadges {
const QStringList &columns();
ResultSet rows(const QList<DockApp> &apps, const std::optional<DockBadgeMemory::Counts> &previous, qint64 above);
struct Suggested {
    QString name;
    QString bundleID;
};
const QList<Suggested> &suggested();
std::optional<QUrl> appURL(const std::optional<QString> &text);
struct Live {
    std::optional<QString> badge;
};
ItemDetail item(const QString &app, const std::optional<QString> &badge, const std::optional<qint64> &was,
                const std::optional<QUrl> &url, const std::optional<Live> &now);
} // namespace DockBadges

class DockBadgesProvider final : public LocallyStoredProvider, public ItemDetailing, public ChoiceListing {
public:
    DockBadgesProvider(LocalConnectorStore store, std::shared_ptr<const DockBadgeSource> source,
                       std::shared_ptr<DockBadgeMemory> memory);

    static const MonitorKind &rising();
    static const MonitorKind &threshold();

    QString id() const override;
    QString name() const override;
    QString queryLanguage() const override;
    QList<MonitorKind> monitorKinds() const override;
    QList<ConnectorField> fields() const override;
    QList<Connector> connectors() const override;
    QString suggestedName(const FormValues &values) const override;
    ConnectorIdentity test(const FormValues &values) const override;
    QueryAnswer run(const WatchDefinition &definition, const QString &queryTag) const override;
    QList<ItemDetailFact> context(const WatchDefinition &definition) const override;
    std::optional<QString> queryProblem(const QString &kind, const QString &query) const override;

    LocalConnectorStore store() const override { return m_store; }
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;

    QString openTitle() const override;
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;

    QList<Choice> choices(const ChoiceList &list, const std::optional<QString> &connector) const override;

private:
    void requireHeard() const;

    LocalConnectorStore m_store;
    std::shared_ptr<const DockBadgeSource> m_source;
    std::shared_ptr<DockBadgeMemory> m_memory;
};
