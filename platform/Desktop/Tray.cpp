/*
 * Shows the application's tray icon and its notifications through QSystemTrayIcon, with a click on
 * a message running the callback given last.
 */
#include "platform/Desktop/Tray.h"

#include <QtGui/QIcon>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>

namespace {
class SystemTray final : public Tray {
public:
    void show(const QIcon &icon, QMenu *menu, const QString &toolTip) override
    {
        m_icon.setIcon(icon);
        // The icon does not take ownership: the menu must outlive its use here.
        m_icon.setContextMenu(menu);
        m_icon.setToolTip(toolTip);
        m_icon.show();
        QObject::connect(&m_icon, &QSystemTrayIcon::messageClicked, &m_icon, [this] {
            if (m_clicked)
                m_clicked();
        });
    }
    void notify(const QString &title, const QString &text, std::function<void()> clicked) override
    {
        // Stored before the message shows; an empty function makes a click do nothing.
        m_clicked = std::move(clicked);
        m_icon.showMessage(title, text, QSystemTrayIcon::Information, 10000);
    }
    bool isAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

private:
    QSystemTrayIcon m_icon;
    std::function<void()> m_clicked;
};
} // namespace

std::unique_ptr<Tray> systemTray()
{
    return std::make_unique<SystemTray>();
}
