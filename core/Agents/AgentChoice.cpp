/*
 * Stores which agents are turned off, not which are on, so a kind the setting does not mention
 * counts as on. Reading and changing both start from offList(), and offered() narrows a monitor's
 * own list.
 */
#include "Agents/AgentChoice.h"

#include <QtCore/QSettings>
#include <QtCore/QStringList>

namespace AgentChoice {

namespace {

QStringList offList(const QSettings &defaults)
{
    const QVariant value = defaults.value(offKey());
    // Only an array of texts counts; anything else means nothing is off.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList out;
        for (const QVariant &element : value.toList()) {
            // One element of another type voids the whole list: a text followed by a number reads
            // as nothing off.
            if (element.typeId() != QMetaType::QString)
                return {};
            out.append(element.toString());
        }
        return out;
    }
    return {};
}

} // namespace

QString offKey()
{
    return QStringLiteral("agents.off");
}

QList<AgentKind> enabled(const QSettings &defaults)
{
    const QStringList off = offList(defaults);
    QList<AgentKind> out;
    for (AgentKind kind : AgentKinds::allCases()) {
        if (!off.contains(AgentKinds::rawValue(kind)))
            out.append(kind);
    }
    return out;
}

void set(AgentKind kind, bool on, QSettings &defaults)
{
    QStringList off = offList(defaults);
    // Removed first in either case, so turning a kind off twice does not list it twice.
    off.removeAll(AgentKinds::rawValue(kind));
    if (!on)
        off.append(AgentKinds::rawValue(kind));
    defaults.setValue(offKey(), off);
}

QList<AgentKind> offered(const std::optional<QList<AgentKind>> &naming, const QList<AgentKind> &available)
{
    // An empty list is not the same as none: it offers nothing.
    if (!naming)
        return available;
    QList<AgentKind> out;
    for (AgentKind kind : *naming) {
        if (available.contains(kind))
            out.append(kind);
    }
    return out;
}

} // namespace AgentChoice
