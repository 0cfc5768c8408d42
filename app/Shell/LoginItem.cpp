/*
 * Turns the state of a login entry into the two flags the interface shows, and carries out the
 * user's switch. The controller caches the last status and problem and signals only when one of
 * them changes. A switch goes through set() to the service, whose exceptions become the problem
 * text, and then refresh() reads back what really holds.
 */
#include "Shell/LoginItem.h"

#include "WatchCenter/Log.h"
#include "platform/Desktop/Autostart.h"
#include "platform/Desktop/DesktopServices.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

LoginItemStatus LoginItemService::statusOf(Status status)
{
    // An item awaiting approval counts as on, so the switch stays on while needsApproval asks for
    // the remaining step.
    switch (status) {
    case Status::enabled: return {true, false};
    case Status::requiresApproval: return {true, true};
    case Status::notRegistered:
    case Status::notFound: break;
    }
    return {false, false};
}

SystemLoginItem::SystemLoginItem(std::shared_ptr<Autostart> autostart) : m_autostart(std::move(autostart)) {}

LoginItemService::Status SystemLoginItem::status() const
{
    // A disabled entry reads the same as an absent one; foreign and broken ones fall out of the
    // switch to notFound.
    switch (m_autostart->state()) {
    case Autostart::State::enabled: return Status::enabled;
    case Autostart::State::absent:
    case Autostart::State::disabled: return Status::notRegistered;
    case Autostart::State::foreign:
    case Autostart::State::broken: break;
    }
    return Status::notFound;
}

void SystemLoginItem::registerItem()
{
    m_autostart->enable();
}

void SystemLoginItem::unregisterItem()
{
    m_autostart->disable();
}

void SystemLoginItem::openSystemSettingsLoginItems()
{
    // absolutePath() drops the file name, leaving the folder that holds the entry.
    Workspace::open(QUrl::fromLocalFile(QFileInfo(m_autostart->path()).absolutePath()));
}

PreviewLoginItem::PreviewLoginItem(const std::optional<QString> &text)
{
    // An empty optional equals none of these strings, so no text, like an unknown word, leaves the
    // default notFound.
    if (text == QStringLiteral("enabled"))
        m_status = Status::enabled;
    else if (text == QStringLiteral("requiresApproval"))
        m_status = Status::requiresApproval;
    else if (text == QStringLiteral("notRegistered"))
        m_status = Status::notRegistered;
}

LoginItemController::LoginItemController(std::shared_ptr<LoginItemService> service, QObject *parent)
    : QObject(parent), m_service(std::move(service))
{
    m_status = LoginItemService::statusOf(m_service->status());
}

void LoginItemController::refresh()
{
    const LoginItemStatus now = LoginItemService::statusOf(m_service->status());
    if (now == m_status)
        return;
    m_status = now;
    Q_EMIT statusChanged();
}

void LoginItemController::setProblem(std::optional<QString> problem)
{
    if (problem == m_problem)
        return;
    // Stored before the signal, so a handler that reads the property sees the new text.
    m_problem = std::move(problem);
    Q_EMIT problemChanged();
}

void LoginItemController::set(bool on)
{
    try {
        if (on)
            m_service->registerItem();
        else
            m_service->unregisterItem();
        setProblem(std::nullopt);
    } catch (const std::exception &error) {
        const QString text = QString::fromStdString(error.what());
        setProblem(text);
        qCCritical(Log::watch(), "login item %s failed: %s", on ? "register" : "unregister", qUtf8Printable(text));
    }
    // Runs after failure too: the status comes from the service, not from `on`, so a failed switch
    // is not shown as done.
    refresh();
}

#include "moc_LoginItem.cpp"
