#include "Shell/LaunchServices.h"

#include "Shell/Chime.h"

namespace {

class NoSettingsWindow final : public SettingsWindowing {
public:
    void show(bool) override {}
    void toggle() override {}
    void setSection(SettingsSection) override {}
    void setGeneralAnchor(GeneralAnchor) override {}
    void openMonitorsList() override {}
    void openMonitor(const QString &) override {}
    void openAgentsList() override {}
    void openAlertsList() override {}
    void openAlert(const QUuid &) override {}
    void openAgent(const QString &) override {}
    void openConnectorsList() override {}
    void editConnector(const QString &, const QString &) override {}
    void addConnector(const QString &) override {}
};

class NoAgentHub final : public AgentHubbing {
public:
    void start() override {}
    void stopAll() override {}
    // Agrees with the empty available() below: any kind asked about counts as missing, so
    // session() has no id to give.
    bool isMissing(const QString &) const override { return true; }
    std::optional<QString> session(const QString &, const std::optional<QUuid> &, const QString &) override
    {
        return std::nullopt;
    }
    std::optional<Record> record(const QString &) const override { return std::nullopt; }
    void focus(const QString &) override {}
    QStringList available() const override { return {}; }
};

// Until a notch presenter is built, fires still sound.
class SoundOnlyNotch final : public NotchPresenting {
public:
    void show() override {}
    void greet() override {}
    void peek(const QList<WatchCenter::Fire> &fires) override
    {
        if (const auto sound = LaunchServices::fireSound(fires))
            Chime::shared().play(*sound);
    }
    void askFirst(const QString &) override {}
    void pinOpen() override {}
    void toggleInbox() override {}
};

class NoOnboarding final : public OnboardingWindowing {
public:
    // Must be overridden, since the interface answers true by default and callers would then offer
    // a window that showHello() never opens.
    bool isBuilt() const override { return false; }
    bool hasWindow() const override { return false; }
    bool hasModel() const override { return false; }
    void showHello() override {}
    void showConnectors(const std::optional<QString> &) override {}
};

class NoTour final : public TourControlling {
public:
    bool isBuilt() const override { return false; }
    void start() override {}
    void handle(TourEvent) override {}
};

class NoInboxShortcut final : public InboxShortcutting {
public:
    // The action is dropped, yet the answer is true, because false would report the key
    // combination as taken.
    bool registerAction(std::function<void()>) override { return true; }
    QString title() const override { return QStringLiteral("Ctrl+Alt+I"); }
};

} // namespace

std::optional<QString> LaunchServices::fireSound(const QList<WatchCenter::Fire> &fires)
{
    // Walks backwards so that the latest fire with a sound wins. An empty name counts as none: for
    // the sounds "a", "b", "" the result is "b".
    for (auto it = fires.crbegin(); it != fires.crend(); ++it)
        if (it->sound && !it->sound->isEmpty())
            return it->sound;
    return std::nullopt;
}

LaunchServices LaunchServices::placeholders()
{
    LaunchServices services;
    services.settings = [](WatchCenter &, const SettingsHost &) { return std::make_shared<NoSettingsWindow>(); };
    services.agents = [](WatchCenter &) { return std::make_shared<NoAgentHub>(); };
    services.notch = [](WatchCenter &, AgentHubbing &, std::shared_ptr<QSettings>) {
        return std::make_shared<SoundOnlyNotch>();
    };
    services.onboarding = [](WatchCenter &) { return std::make_shared<NoOnboarding>(); };
    services.tour = [](WatchCenter &) { return std::make_shared<NoTour>(); };
    services.inboxShortcut = [] { return std::make_unique<NoInboxShortcut>(); };
    return services;
}
