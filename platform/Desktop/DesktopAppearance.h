#pragma once
// The desktop's light or dark choice, kept up to date: read once from the
// freedesktop settings portal (else GNOME's interface settings), then
// followed through the portal's SettingChanged signal, or, where no portal
// runs, through `gsettings monitor`.

#include <QtCore/QObject>

#include <optional>

class QDBusConnection;
class QDBusVariant;
class QProcess;

class DesktopAppearance : public QObject {
    Q_OBJECT
public:
    explicit DesktopAppearance(QObject *parent = nullptr);
    // Listening on that bus rather than the session bus.
    explicit DesktopAppearance(const QDBusConnection &bus, QObject *parent = nullptr);
    ~DesktopAppearance() override;

    // The desktop's wish: true dark, false light, none when nobody says.
    std::optional<bool> prefersDark() const { return m_prefersDark; }
    // The application's reading: dark unless the desktop asks for light.
    bool isDark() const { return m_prefersDark.value_or(true); }

    // The colour-scheme value of the portal ("org.freedesktop.appearance"
    // "color-scheme": 1 dark, 2 light, 0 no preference) or of GSettings
    // ("'prefer-dark'", "'prefer-light'", "'default'").
    static std::optional<bool> fromPortal(uint value);
    static std::optional<bool> fromGSettings(const QString &value);

Q_SIGNALS:
    // The reading changed.
    void darkChanged(bool dark);

private Q_SLOTS:
    void portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void set(std::optional<bool> prefersDark);
    void monitorGSettings();

    std::optional<bool> m_prefersDark;
    QProcess *m_monitor = nullptr;
    QByteArray m_pending;
};
