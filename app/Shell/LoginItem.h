#pragma once
// Opening at login: a controller over a small service, the XDG autostart
// entry on this desktop or an in-memory stand-in for previews.

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>
#include <optional>

class Autostart;

struct LoginItemStatus {
    bool isOn = false;
    bool needsApproval = false;
    bool operator==(const LoginItemStatus &) const = default;
};

class LoginItemService {
public:
    enum class Status { notRegistered, enabled, requiresApproval, notFound };
    virtual ~LoginItemService() = default;
    virtual Status status() const = 0;
    // Both throw std::runtime_error with the sentence to show.
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
    virtual void openSystemSettingsLoginItems() = 0;

    static LoginItemStatus statusOf(Status status);
};

// The XDG autostart entry. An entry that is there but not ours (or not a
// desktop entry at all) reads as not found and is never overwritten.
class SystemLoginItem final : public LoginItemService {
public:
    explicit SystemLoginItem(std::shared_ptr<Autostart> autostart);
    Status status() const override;
    void registerItem() override;
    void unregisterItem() override;
    // Opens the autostart folder: the desktop's own settings differ from
    // one desktop to the next.
    void openSystemSettingsLoginItems() override;

private:
    std::shared_ptr<Autostart> m_autostart;
};

class PreviewLoginItem final : public LoginItemService {
public:
    explicit PreviewLoginItem(const std::optional<QString> &text);
    Status status() const override { return m_status; }
    void registerItem() override { m_status = Status::enabled; }
    void unregisterItem() override { m_status = Status::notRegistered; }
    void openSystemSettingsLoginItems() override {}

private:
    Status m_status = Status::notFound;
};

class LoginItemController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isOn READ isOn NOTIFY statusChanged)
    Q_PROPERTY(bool needsApproval READ needsApproval NOTIFY statusChanged)
    Q_PROPERTY(QString problem READ problemText NOTIFY problemChanged)
public:
    explicit LoginItemController(std::shared_ptr<LoginItemService> service, QObject *parent = nullptr);

    LoginItemStatus status() const { return m_status; }
    bool isOn() const { return m_status.isOn; }
    bool needsApproval() const { return m_status.needsApproval; }
    const std::optional<QString> &problem() const { return m_problem; }
    QString problemText() const { return m_problem.value_or(QString()); }
    LoginItemService &service() const { return *m_service; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void set(bool on);
    // Where the desktop lets the user approve the entry.
    Q_INVOKABLE void openSettings() { m_service->openSystemSettingsLoginItems(); }

Q_SIGNALS:
    void statusChanged();
    void problemChanged();

private:
    void setProblem(std::optional<QString> problem);

    LoginItemStatus m_status;
    std::optional<QString> m_problem;
    std::shared_ptr<LoginItemService> m_service;
};
