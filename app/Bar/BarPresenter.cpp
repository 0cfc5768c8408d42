#include "Bar/BarPresenter.h"

#include "Shell/Chime.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QSettings>

BarPresenter::BarPresenter(WatchCenter &center, std::shared_ptr<QSettings> defaults, QObject *parent)
    : QObject(parent), m_center(&center), m_defaults(std::move(defaults)),
      m_inbox(&center, DelayScheduler::timers())
{
    connect(&center, &WatchCenter::alertsChanged, this, &BarPresenter::publish);
    connect(&center, &WatchCenter::muteChanged, this, &BarPresenter::publish);
}

void BarPresenter::publish()
{
    m_inbox.refresh(QDateTime::currentDateTimeUtc());
    BarModel &model = m_bar.model();
    QStringList ids;
    for (const InboxEntry &entry : m_inbox.entries())
        ids << entry.id();
    const int badge = Inbox::badge(m_inbox.entries());
    const bool muted = m_center && m_center->mute() && m_center->mute()->until > QDateTime::currentDateTimeUtc();
    if (badge == model.badge && ids == model.entryIDs && muted == model.muted)
        return;
    model.badge = badge;
    model.entryIDs = ids;
    model.muted = muted;
    model.publish();
}

void BarPresenter::show()
{
    const auto edge = NotchEdges::fromRaw(m_defaults ? m_defaults->value(QStringLiteral("notchEdge")).toString() : QString());
    publish();
    m_bar.show(edge.value_or(NotchEdge::right));
}

void BarPresenter::greet()
{
    // In the bar style the visible bar opens for a moment.
    m_bar.peek(QDateTime::currentDateTimeUtc().addMSecs(1500));
}

void BarPresenter::peek(const QList<WatchCenter::Fire> &fires)
{
    publish();
    m_bar.peek(QDateTime::currentDateTimeUtc().addMSecs(peekMs));
    if (const auto sound = LaunchServices::fireSound(fires))
        Chime::shared().play(*sound);
}

void BarPresenter::pinOpen()
{
    m_bar.peek(QDateTime::currentDateTimeUtc().addSecs(3600));
}
