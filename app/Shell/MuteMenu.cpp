/*
 * Builds the mute entries of a menu and applies the chosen one to the watch centre. Each action
 * carries its own copy of this small object, whose weak pointer turns a late click into nothing
 * once the centre is gone.
 */
#include "Shell/MuteMenu.h"

#include "Shell/UntilText.h"
#include "WatchCenter/WatchCenter.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

QList<QAction *> MuteMenu::items(const QDateTime &now, QObject *owner) const
{
    // Has no parent, and QAction::setMenu() takes no ownership, so the destroyed connection below
    // is what frees it.
    auto *submenu = new QMenu();
    const QList<QuietPeriod> &mutes = QuietPeriod::mutes();
    for (int i = 0; i < mutes.size(); ++i) {
        QAction *length = submenu->addAction(mutes[i].title());
        length->setData(i);
        QObject::connect(length, &QAction::triggered, owner, [menu = *this, i] { menu.mute(i); });
    }
    auto *parent = new QAction(QStringLiteral("Mute Alerts"), owner);
    parent->setMenu(submenu);
    // The submenu goes with the entry that shows it.
    QObject::connect(parent, &QObject::destroyed, submenu, &QObject::deleteLater);
    QList<QAction *> result{parent};
    // The comparison is strict: a mute ending exactly at `now` gets no end entry.
    if (m_center && m_center->mute() && now < m_center->mute()->until) {
        auto *end = new QAction(
            QStringLiteral("End Mute (") + NotchText::untilText(m_center->mute()->until, now) + QStringLiteral(" left)"),
            owner);
        QObject::connect(end, &QAction::triggered, owner, [menu = *this] { menu.endMute(); });
        result << end;
    }
    return result;
}

void MuteMenu::mute(int index) const
{
    const QList<QuietPeriod> &mutes = QuietPeriod::mutes();
    if (!m_center || index < 0 || index >= mutes.size())
        return;
    // The end is counted from the click, not from when the menu was built.
    m_center->setMute(mutes[index].end(QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone()));
}

void MuteMenu::endMute() const
{
    if (m_center)
        m_center->setMute(std::nullopt);
}
