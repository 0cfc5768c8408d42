// The watch center as the hub reads it, and the brief of a subject: the
// alert or monitor with its rows' items, fully detailed where the provider
// can fetch them (at most six fetches at once, off the main thread).

#include "Agents/Hub/AgentSubjects.h"

#include "Connectors/ItemDetailing.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>

namespace {

constexpr int fetchesAtOnce = 6;

// Everything build needs, copied on the caller's thread so that the worker does not touch the
// watch center. gather fills either alert or item and returns nothing when it finds neither.
struct BriefInput {
    AgentRecord::Subject subject;
    std::optional<WatchAlert> alert;
    std::optional<WatchCenter::Item> item;
    std::optional<WatchDefinition> definition;
    std::optional<QString> kind;
    std::optional<QString> connector;
    QList<NewRow> rows;
    // Full details the alert views already loaded, by row id.
    QHash<QString, ItemDetail> loaded;
};

// The rows' items: quick ones for every row the provider describes, and the
// full detail fetched for each, failures noted on the item.
QList<AgentBrief::Item> items(const ConnectorRegistry &registry, const QList<NewRow> &rows,
                              const std::optional<QString> &kind, const std::optional<QString> &connector,
                              const QHash<QString, ItemDetail> &loaded)
{
    // Without a kind, or a provider that can detail it, there are no items; the brief is still
    // made from the remaining input.
    if (!kind)
        return {};
    const auto detailing = itemDetailing(registry, *kind);
    if (!detailing)
        return {};
    // One row on its way to an item: quick is present from the start, and a fetch then sets either
    // full or problem.
    struct Detailed {
        SavedFieldValues values;
        ItemDetail quick;
        std::optional<ItemDetail> full;
        std::optional<QString> problem;
    };
    QList<Detailed> detailed;
    for (const NewRow &row : rows) {
        const SavedFieldValues values = row.values();
        if (const auto quick = detailing->item(values, *kind)) {
            // A detail loaded earlier fills full here, and the loop below starts no fetch for that
            // row. Of 14 described rows with 3 loaded, 11 are fetched, 6 of them at a time.
            const auto found = loaded.constFind(row.id);
            detailed.append({values, *quick, found != loaded.constEnd() ? std::optional(*found) : std::nullopt,
                             std::nullopt});
        }
    }
    // The jobs hold references to the locals of this function and to entries of the list, so the
    // list must not grow once the first has started, and waitForDone must come before it is read.
    // Each job writes to its own entry, which is why no lock is needed.
    QThreadPool fetches;
    fetches.setMaxThreadCount(fetchesAtOnce);
    for (Detailed &entry : detailed)
        if (!entry.full)
            fetches.start([&entry, &detailing, &kind, &connector] {
            // Caught inside the job, since an exception leaving a pool thread would end the
            // application. One failed row thus costs only its own details.
            try {
                entry.full = detailing->detail(entry.values, *kind, connector);
            } catch (const QuenlarkError &error) {
                entry.problem = QStringLiteral("fetching it failed: ") + error.message();
            } catch (const std::exception &error) {
                entry.problem = QStringLiteral("fetching it failed: ") + QString::fromUtf8(error.what());
            }
        });
    fetches.waitForDone();
    QList<AgentBrief::Item> made;
    // A row whose fetch failed falls back to its quick item and carries the problem text along.
    for (const Detailed &entry : std::as_const(detailed))
        made.append(AgentBrief::Item::make(entry.full.value_or(entry.quick), entry.problem, &AgentBrief::plainText));
    return made;
}

// The part of the kind before its first dot names the provider: "abc.def" looks up "abc". A
// provider that does not list the kind gives its bare name, and an unknown provider gives nothing.
std::optional<QString> kindTitle(const ConnectorRegistry &registry, const std::optional<QString> &kind)
{
    if (!kind)
        return std::nullopt;
    const auto provider = registry.provider(kind->section(u'.', 0, 0));
    if (!provider)
        return std::nullopt;
    for (const MonitorKind &monitorKind : provider->monitorKinds())
        if (monitorKind.id == *kind)
            return provider->name() + QStringLiteral(" \u00B7 ") + monitorKind.title;
    return provider->name();
}

std::optional<QString> language(const ConnectorRegistry &registry, const std::optional<QString> &kind)
{
    if (!kind)
        return std::nullopt;
    const auto provider = registry.provider(kind->section(u'.', 0, 0));
    if (!provider)
        return std::nullopt;
    return provider->queryLanguage();
}

AgentBrief build(const BriefInput &input, const ConnectorRegistry &registry)
{
    const QList<AgentBrief::Item> found = items(registry, input.rows, input.kind, input.connector, input.loaded);
    // Times follow the watch's own display zone; the system's zone stands in when the definition
    // is gone.
    const QTimeZone zone = input.definition ? input.definition->displayTimeZone : QTimeZone::systemTimeZone();
    if (input.alert)
        return AgentBrief::alert(*input.alert, input.definition, kindTitle(registry, input.kind),
                                 language(registry, input.kind), found, zone);
    // Reached only without an alert, and then gather has set the item, so the dereference has a
    // value. A caller that fills BriefInput in another way must keep to this.
    const WatchCenter::Item &item = *input.item;
    QList<ItemDetailFact> facts = item.context;
    // Tests for presence, not for size: a known count of 0 is still stated, while 0 new rows below
    // are left out.
    if (item.matchCount)
        facts.append({QStringLiteral("Matching now"), item.noun.count(*item.matchCount)});
    if (item.unacknowledged > 0)
        facts.append({QStringLiteral("New since last seen"), item.noun.count(item.unacknowledged)});
    if (item.lastChecked)
        facts.append({QStringLiteral("Last checked"),
                      QLocale::system().toString(item.lastChecked->toLocalTime(), QLocale::ShortFormat)});
    // One error at most is stated; an error of the file hides one of the run.
    if (const auto error = item.fileError ? item.fileError : item.runError)
        facts.append({QStringLiteral("Error"), *error});
    for (const QString &warning : item.warnings)
        facts.append({QStringLiteral("Warning"), warning});
    return AgentBrief::monitor(item.name, input.definition, kindTitle(registry, input.kind),
                               language(registry, input.kind), facts, item.noun, input.rows, found, zone);
}

// Reads the watch center through a guarded pointer, so once the center is destroyed the lookups
// come back empty instead of reaching a dead object.
class WatchCenterSubjects final : public AgentSubjects {
public:
    WatchCenterSubjects(WatchCenter &center, LoadedItemDetail loaded) : m_center(&center), m_loaded(std::move(loaded))
    {
    }

    QList<WatchAlert> alerts() const override { return m_center ? m_center->alerts() : QList<WatchAlert>{}; }
    std::optional<WatchDefinition> definition(const QString &id) const override
    {
        return m_center ? m_center->definition(id) : std::nullopt;
    }
    std::optional<SubjectMonitor> monitor(const QString &id) const override
    {
        if (const auto item = find(id))
            return SubjectMonitor{item->id, item->name, item->provider, item->connection, item->connectionLabel};
        return std::nullopt;
    }
    std::optional<WatchAlert> newestOpenAlert(const QString &id) const override
    {
        return m_center ? m_center->newestOpenAlert(id) : std::nullopt;
    }
    std::optional<WatchAlert> demoAlert() const override
    {
        return m_center ? m_center->demoAlert() : std::nullopt;
    }
    void watchAlerts(QObject *context, std::function<void()> changed) override
    {
        // The context bounds the connection: Qt drops it when that object is destroyed, and the
        // callback runs in the context's thread.
        if (m_center)
            QObject::connect(m_center, &WatchCenter::alertsChanged, context, std::move(changed));
    }
    // Gathers on the calling thread, builds on a pool thread and answers through the main event
    // loop. The callback therefore never runs inside this call, even when the subject is not
    // found, and is skipped if the context has been destroyed by then.
    void brief(const AgentRecord::Subject &subject, QObject *context,
               std::function<void(std::optional<AgentBrief>)> then) override
    {
        QPointer<QObject> guard(context);
        auto answer = [guard, then](std::optional<AgentBrief> brief) {
            QMetaObject::invokeMethod(
                qApp, [guard, then, brief = std::move(brief)] {
                    if (guard)
                        then(brief);
                },
                Qt::QueuedConnection);
        };
        const auto input = gather(subject);
        if (!input)
            return answer(std::nullopt);
        const ConnectorRegistry registry = m_center->makeRegistry();
        // The job owns copies of the input and registry and does not use this object, which may be
        // gone before it ends. Its thread waits while the fetches run on the separate pool made in
        // items.
        QThreadPool::globalInstance()->start([input = *input, registry, answer] {
            std::optional<AgentBrief> brief;
            try {
                brief = build(input, registry);
            } catch (const std::exception &) {
                // A failed build still answers, with no brief, so the caller is not left waiting.
                brief.reset();
            }
            answer(std::move(brief));
        });
    }

private:
    // Returns a copy, which stays valid when the center's list changes.
    std::optional<WatchCenter::Item> find(const QString &id) const
    {
        if (m_center)
            for (const WatchCenter::Item &item : m_center->items())
                if (item.id == id)
                    return item;
        return std::nullopt;
    }

    std::optional<BriefInput> gather(const AgentRecord::Subject &subject) const
    {
        if (!m_center)
            return std::nullopt;
        BriefInput input{subject, {}, {}, {}, {}, {}, {}};
        if (subject.kind == AgentRecord::Subject::Kind::alert) {
            for (const WatchAlert &alert : m_center->alerts())
                if (alert.id == subject.alert) {
                    input.alert = alert;
                    break;
                }
            if (!input.alert)
                return std::nullopt;
            input.definition = m_center->definition(input.alert->watchID);
            // The alert's own kind comes first, so an alert whose watch has been deleted can still
            // be detailed; the definition only fills a gap.
            input.kind = input.alert->kind ? input.alert->kind
                                           : (input.definition ? std::optional(input.definition->kind) : std::nullopt);
            input.connector = input.alert->connector;
            input.rows = input.alert->rows;
            // What the alert's page already loaded is used, not fetched again.
            if (m_loaded)
                for (const NewRow &row : std::as_const(input.rows))
                    if (auto detail = m_loaded(input.alert->id, row.id))
                        input.loaded.insert(row.id, std::move(*detail));
            return input;
        }
        input.item = find(subject.monitor);
        if (!input.item)
            return std::nullopt;
        input.definition = m_center->definition(subject.monitor);
        // Without a definition the kind stays empty: the rows are still listed in the brief, but
        // no items are made for them.
        if (input.definition) {
            input.kind = input.definition->kind;
            input.connector = input.definition->connection;
        }
        QSet<QString> taken;
        // The unacknowledged count can exceed the rows kept: with 5 new and 3 recent rows, 3 are
        // taken. The smaller number keeps the index within the list.
        const qsizetype fresh = std::min<qsizetype>(input.item->unacknowledged, input.item->recentRows.size());
        for (qsizetype i = 0; i < fresh; ++i) {
            input.rows.append(input.item->recentRows.at(i).row);
            taken.insert(input.item->recentRows.at(i).row.id);
        }
        // The new rows lead, and the latest ones follow without those already taken. With a and b
        // new and latest rows b, c and d, the brief gets a, b, c, d.
        for (const WatchCenter::FoundRow &found : input.item->latestRows)
            if (!taken.contains(found.row.id))
                input.rows.append(found.row);
        return input;
    }

    QPointer<WatchCenter> m_center;
    LoadedItemDetail m_loaded;
};

} // namespace

// The result does not own the center and does not prolong its life.
std::shared_ptr<AgentSubjects> watchCenterSubjects(WatchCenter &center, LoadedItemDetail loaded)
{
    return std::make_shared<WatchCenterSubjects>(center, std::move(loaded));
}
