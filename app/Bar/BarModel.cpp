/*
 * Derives what the bar draws from the published fields. dots() orders and cuts the agents,
 * restDots() turns the badge and those dots into colours, and layout() passes both counts to
 * BarLayout. Nothing is cached, so a changed field shows in the next read, but observers hear of
 * it only through publish().
 */
#include "Bar/BarModel.h"

#include <algorithm>

namespace BarTone {
QColor needs() { return QColor::fromRgbF(0.949f, 0.706f, 0.318f); }
QColor working() { return QColor::fromRgbF(0.93f, 0.93f, 0.93f); }
QColor done() { return QColor::fromRgbF(0.322f, 0.769f, 0.561f); }
QColor idle() { return QColor::fromRgbF(0.36f, 0.36f, 0.36f); }
QColor surface() { return QColor::fromRgbF(0.094f, 0.094f, 0.106f); }
QColor count() { return QColor::fromRgbF(0.898f, 0.282f, 0.302f); }
} // namespace BarTone

const QList<BarMore> &BarMores::allCases()
{
    static const QList<BarMore> all{BarMore::settings, BarMore::mute, BarMore::check, BarMore::monitors,
                                    BarMore::dashboards};
    return all;
}

QList<BarModel::Agent> BarModel::dots() const
{
    QList<Agent> sorted = agents;
    // The order of the Status enumerators is the sort order, so reordering them reorders the dots.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Agent &a, const Agent &b) { return int(a.status) < int(b.status); });
    // Cut after sorting, so the agents dropped are those that rank last.
    if (sorted.size() > 6)
        sorted.resize(6);
    return sorted;
}

QList<QColor> BarModel::restDots() const
{
    QList<QColor> tones;
    if (badge >= 1)
        tones << BarTone::needs();
    for (const Agent &agent : dots()) {
        switch (agent.status) {
        case Agent::Status::asks: tones << BarTone::needs(); break;
        case Agent::Status::working: tones << BarTone::working(); break;
        case Agent::Status::done: tones << BarTone::done(); break;
        case Agent::Status::idle: break;
        }
    }
    // A badge, two asking agents, one working and one done make five tones; the done one is
    // dropped.
    if (tones.size() > 4)
        tones.resize(4);
    return tones;
}

BarLayout BarModel::layout() const
{
    // The values follow the field order of BarLayout; the two counts are both int, so swapping
    // them would still compile.
    return BarLayout{edge, int(std::min<qsizetype>(dots().size(), 6)), int(std::min<qsizetype>(restDots().size(), 4)),
                     moreOpen};
}

QColor BarTone::status(BarModel::Agent::Status status)
{
    switch (status) {
    case BarModel::Agent::Status::asks: return needs();
    case BarModel::Agent::Status::working: return working();
    case BarModel::Agent::Status::done: return done();
    case BarModel::Agent::Status::idle: return idle();
    }
    return idle();
}

#include "moc_BarModel.cpp"
