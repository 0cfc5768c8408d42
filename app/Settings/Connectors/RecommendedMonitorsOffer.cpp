/*
 * Finds the recommended monitors that a set of connectors still lacks, saves them on request and
 * words the banner around them. The free functions do the work against the watch center; the
 * QObject caches their result in m_offered and the last add in m_outcome, and its getters derive
 * everything from those two. refresh() is the one place that recomputes the offer, and its
 * changed() signal covers every property, so a change to either field must be followed by it.
 */
#include "Settings/Connectors/RecommendedMonitorsOffer.h"

#include "Settings/Connectors/ProviderCatalogue.h"
#include "Settings/Monitors/MonitorExamples.h"
#include "Support/Errors.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QLocale>
#include <QtGui/QColor>
#include <QtCore/QSet>

namespace {

QString recommendedCounted(qsizetype n)
{
    return QString::number(n) + (n == 1 ? QStringLiteral(" monitor") : QStringLiteral(" monitors"));
}

} // namespace

QString RecommendedMonitors::Outcome::message() const
{
    // Success is tested first, so a count of zero further down means that the very first save
    // failed.
    if (!problem)
        return QStringLiteral("Added ") + recommendedCounted(added);
    if (added == 0)
        return *problem;
    return QStringLiteral("Added ") + recommendedCounted(added) + QStringLiteral(", then stopped: ") + *problem;
}

// Collects the wanted ids in a set, then walks the catalogue, so the order comes from there:
// recommendations for linear, then github, give github, linear. An id the catalogue lacks is
// dropped.
QStringList RecommendedMonitors::providers(const QList<Recommendation> &recommendations)
{
    QSet<QString> wanted;
    for (const Recommendation &recommendation : recommendations)
        wanted.insert(recommendation.connector.provider);
    QStringList ids;
    for (const ProviderEntry &entry : ProviderEntry::all())
        if (wanted.contains(entry.id) && !ids.contains(entry.id))
            ids.append(entry.id);
    return ids;
}

QString RecommendedMonitors::tools(const QList<Recommendation> &recommendations)
{
    QStringList names;
    // The result of named() can be used unchecked because providers() returns only ids taken from
    // the catalogue.
    for (const QString &id : providers(recommendations))
        names.append(ProviderEntry::named(id)->name);
    // The default locale supplies the separators and the word for "and".
    return QLocale().createSeparatedList(names);
}

QString RecommendedMonitors::titles(const QList<Recommendation> &recommendations)
{
    QStringList names;
    for (const Recommendation &recommendation : recommendations)
        names.append(recommendation.draft.name);
    return QLocale().createSeparatedList(names);
}

QList<RecommendedMonitors::Recommendation> RecommendedMonitors::offered(const WatchCenter &center,
                                                                        const QList<Connector> &connectors)
{
    if (connectors.isEmpty())
        return {};
    QList<WatchDefinition> definitions;
    // Items for which the center gives no definition are skipped, so they cannot count as monitors
    // the user already has.
    for (const WatchCenter::Item &item : center.items())
        if (auto definition = center.definition(item.id))
            definitions.append(std::move(*definition));
    // Copies the center's remembered pairs of connector and template into the type that
    // recommendations() takes.
    QSet<Added> excluding;
    for (const WatchCenter::Added &added : center.addedRecommended())
        excluding.insert({added.connector, added.templateID});
    return recommendations(MonitorExample::recommendedDrafts(center.makeRegistry()), connectors, definitions, excluding);
}

std::optional<RecommendedMonitors::Outcome> RecommendedMonitors::add(WatchCenter &center,
                                                                     const QList<Connector> &connectors)
{
    // Worked out once into a local list, so the loop keeps its course while the saves change the
    // center.
    const QList<Recommendation> offer = offered(center, connectors);
    if (offer.isEmpty())
        return std::nullopt;
    Outcome outcome;
    for (const Recommendation &recommendation : offer) {
        try {
            center.save(recommendation.draft.fileText(), recommendation.draft.name, std::nullopt, std::nullopt);
        } catch (const std::exception &error) {
            // With three offered and the second failing, the outcome is one added plus this
            // problem, and the third is not tried.
            outcome.problem = errorMessage(error);
            break;
        }
        ++outcome.added;
        // Remembered at once: a later failure keeps what was saved.
        QSet<WatchCenter::Added> remembered = center.addedRecommended();
        const WatchCenter::Added key{recommendation.added.connector, recommendation.added.templateID};
        if (!remembered.contains(key)) {
            remembered.insert(key);
            center.setAddedRecommended(remembered);
        }
    }
    return outcome;
}

RecommendedMonitorsOffer::RecommendedMonitorsOffer(WatchCenter &center, QObject *parent)
    : QObject(parent), m_center(center)
{
    // Monitors added or removed elsewhere change the offer at once; a check
    // (which changes the items too) does not.
    connect(&center, &WatchCenter::itemsChanged, this, &RecommendedMonitorsOffer::monitorsMayHaveChanged);
}

void RecommendedMonitorsOffer::monitorsMayHaveChanged()
{
    // The version tells a changed set of monitors from a mere check, which spares recomputing the
    // offer after each one.
    if (m_center.monitorsVersion() != m_monitorsVersion)
        refresh();
}

void RecommendedMonitorsOffer::setConnectors(const QList<Connector> &connectors)
{
    m_connectors = connectors;
    refresh();
}

void RecommendedMonitorsOffer::refresh()
{
    m_monitorsVersion = m_center.monitorsVersion();
    m_offered = RecommendedMonitors::offered(m_center, m_connectors);
    Q_EMIT changed();
}

QString RecommendedMonitorsOffer::state() const
{
    if (!m_offered.isEmpty())
        return QStringLiteral("offer");
    // Reached only with nothing left to offer, so a standing offer hides an earlier confirmation.
    // An add that failed shows no confirmation.
    if (m_outcome && !m_outcome->problem)
        return QStringLiteral("added");
    return QString();
}

QStringList RecommendedMonitorsOffer::providers() const
{
    return RecommendedMonitors::providers(m_offered);
}

QVariantList RecommendedMonitorsOffer::marks() const
{
    QVariantList marks;
    for (const QString &id : providers()) {
        const auto entry = ProviderEntry::named(id);
        marks.append(QVariantMap{{QStringLiteral("provider"), id},
                                 {QStringLiteral("name"), entry ? entry->name : id},
                                 {QStringLiteral("color"), QColor::fromRgb(entry ? entry->brandColor : 0xFFFFFF)}});
    }
    return marks;
}

QString RecommendedMonitorsOffer::title() const
{
    if (!m_offered.isEmpty())
        return QStringLiteral("Recommended for ") + RecommendedMonitors::tools(m_offered);
    return m_outcome ? m_outcome->message() : QString();
}

QString RecommendedMonitorsOffer::detail() const
{
    if (!m_offered.isEmpty()) {
        // isProblem() is true only when m_outcome holds a value, which makes the access below
        // valid. The failure text then replaces the list of titles, while the title and button
        // still present what remains.
        if (isProblem())
            return m_outcome->message();
        return RecommendedMonitors::titles(m_offered) + QStringLiteral(", ready to run and yours to change.");
    }
    if (m_outcome && !m_outcome->problem)
        return m_outcome->added == 1
                   ? QStringLiteral("It checks on its own from now on. Change or pause it any time in Monitors.")
                   : QStringLiteral("They check on their own from now on. Change or pause them any time in Monitors.");
    return QString();
}

bool RecommendedMonitorsOffer::isProblem() const
{
    // A failure counts only while something is still offered, that is, while trying again makes
    // sense.
    return !m_offered.isEmpty() && m_outcome && m_outcome->problem;
}

QString RecommendedMonitorsOffer::buttonText() const
{
    if (m_offered.isEmpty())
        return QStringLiteral("Show Monitors");
    return m_offered.size() == 1 ? QStringLiteral("Add 1 Recommended Monitor")
                                 : QStringLiteral("Add ") + QString::number(m_offered.size())
                                       + QStringLiteral(" Recommended Monitors");
}

void RecommendedMonitorsOffer::addAll()
{
    // With nothing to add the result is empty and the previous outcome stays.
    if (const auto outcome = RecommendedMonitors::add(m_center, m_connectors))
        m_outcome = outcome;
    // Needed even if the saves already caused a refresh through itemsChanged: that one ran before
    // m_outcome was set, so QML would miss the new message.
    refresh();
}

#include "moc_RecommendedMonitorsOffer.cpp"
