#pragma once
// The notch presenter in its edge-bar style, as much of it as the bar needs
// now: it shows the bar on the saved edge, keeps the badge and the inbox
// entries current from the watch center, peeks (opens for a moment, with the
// burst's sound) when monitors fire, and carries out the inbox's waiting
// action when the application quits.

#include "Bar/BarWindow.h"
#include "Inbox/InboxModel.h"
#include "Shell/LaunchServices.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QSettings;

class BarPresenter : public QObject, public NotchPresenting {
    Q_OBJECT
public:
    static constexpr qint64 peekMs = 4000;

    BarPresenter(WatchCenter &center, std::shared_ptr<QSettings> defaults, QObject *parent = nullptr);

    void show() override;
    void greet() override;
    void peek(const QList<WatchCenter::Fire> &fires) override;
    void askFirst(const QString &) override {}
    void pinOpen() override;
    void toggleInbox() override {}
    void beforeQuit() override { m_inbox.flush(); }

    BarWindow &bar() { return m_bar; }
    InboxModel &inbox() { return m_inbox; }

private:
    void publish();

    QPointer<WatchCenter> m_center;
    std::shared_ptr<QSettings> m_defaults;
    BarWindow m_bar;
    InboxModel m_inbox;
};
