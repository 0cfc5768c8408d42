/*
 * Builds one menu at construction, hands it to the tray and routes each entry to a callback or to
 * the watch center. The entries last as long as the controller, except the mute ones, which are
 * taken out and put back at each opening, right after the entry remembered in m_beforeMute.
 */
#include "Shell/StatusItemController.h"

#include "WatchCenter/WatchCenter.h"
#include "platform/Desktop/Tray.h"

#include <QtGui/QAction>
#include <QtGui/QIcon>
#include <QtGui/QKeySequence>
#include <QtGui/QPixmap>
#include <QtWidgets/QMenu>

StatusItemController::StatusItemController(WatchCenter *center, Actions actions, std::unique_ptr<Tray> tray,
                                           QObject *parent)
    : QObject(parent), m_center(center), m_actions(std::move(actions)), m_menu(std::make_unique<QMenu>()),
      m_tray(std::move(tray)), m_muteMenu(center)
{
    auto add = [this](const QString &title, const QKeySequence &key, std::function<void()> action) {
        QAction *item = m_menu->addAction(title);
        if (!key.isEmpty())
            item->setShortcut(key);
        // Calling an empty std::function throws, so an entry whose callback was not given does
        // nothing when chosen.
        connect(item, &QAction::triggered, this, [action = std::move(action)] {
            if (action)
                action();
        });
        return item;
    };
    // The welcome window and the tour are offered once they exist.
    if (m_actions.welcome)
        add(QStringLiteral("Welcome to Quenlark…"), {}, m_actions.welcome);
    if (m_actions.tour)
        add(QStringLiteral("Take the Tour…"), {}, m_actions.tour);
    if (m_actions.welcome || m_actions.tour)
        m_menu->addSeparator();
    add(QStringLiteral("Settings…"), QKeySequence(QStringLiteral("Ctrl+,")), m_actions.openSettings);
    m_menu->addSeparator();
    add(QStringLiteral("Check All Now"), QKeySequence(QStringLiteral("Ctrl+R")), [this] { checkAll(); });
    m_beforeMute = add(QStringLiteral("Acknowledge All"), {}, [this] { acknowledgeAll(); });
    add(QStringLiteral("Open Watches Folder"), QKeySequence(QStringLiteral("Ctrl+O")), m_actions.openFolder);
    m_menu->addSeparator();
    add(QStringLiteral("Quit Quenlark"), QKeySequence(QStringLiteral("Ctrl+Q")), m_actions.quit);

    connect(m_menu.get(), &QMenu::aboutToShow, this,
            [this] { menuNeedsUpdate(QDateTime::currentDateTimeUtc()); });
    // The mute entries are there from the start too, so a tray host that
    // reads the menu without opening it sees them.
    menuNeedsUpdate(QDateTime::currentDateTimeUtc());
    if (m_tray)
        m_tray->show(icon(18), m_menu.get(), QStringLiteral("Quenlark"));
}

// Members go in reverse order of declaration, so the tray is destroyed before the menu it was
// given. The definition sits here because unique_ptr needs the complete QMenu type to delete it.
StatusItemController::~StatusItemController() = default;

void StatusItemController::menuNeedsUpdate(const QDateTime &now)
{
    // The old entries leave the menu at once but are freed later from the event loop, so one whose
    // signal is still being delivered is not destroyed under it.
    for (QAction *item : std::as_const(m_muteItems)) {
        m_menu->removeAction(item);
        item->deleteLater();
    }
    m_muteItems = m_muteMenu.items(now, this);
    if (!m_beforeMute)
        return;
    const QList<QAction *> all = m_menu->actions();
    const qsizetype at = all.indexOf(m_beforeMute);
    // A null `before` makes insertAction append. Inserting each item before the same action keeps
    // the list's order.
    QAction *before = at + 1 < all.size() ? all[at + 1] : nullptr;
    for (QAction *item : std::as_const(m_muteItems))
        m_menu->insertAction(before, item);
}

void StatusItemController::checkAll()
{
    // The QPointer turns null once the center is destroyed, and the command then does nothing.
    if (m_center)
        m_center->checkAllNow();
}

void StatusItemController::acknowledgeAll()
{
    if (m_center)
        m_center->acknowledgeAll();
}

QIcon StatusItemController::icon(int size)
{
    QIcon mark(QStringLiteral(":/quenlark/icons/quenlark.svg"));
    if (!mark.isNull() && !mark.availableSizes().isEmpty())
        return mark;
    if (!mark.pixmap(size, size).isNull())
        return mark;
    QPixmap empty(size, size);
    empty.fill(Qt::transparent);
    return QIcon(empty);
}

#include "moc_StatusItemController.cpp"
