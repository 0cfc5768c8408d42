#pragma once
// The inbox's floating panel: made once, filled with the inbox view each
// time it is shown and emptied when closed, docked beside the bar, sized as
// the user left it (never beyond the work area), and worked from the
// keyboard through the inbox key map. It is also the view model the inbox
// view binds to.

#include "Inbox/InboxActions.h"
#include "Inbox/InboxGeometry.h"
#include "Inbox/InboxKeys.h"
#include "Inbox/InboxModel.h"
#include "Inbox/InboxQueueModel.h"
#include "Inbox/ReplyDraft.h"
#include "Items/AlertItemsModel.h"
#include "Items/RowsTableModel.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class QQuickView;

class QSettings;
class QTimer;
class WatchCenter;

class InboxWindow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(int badge READ badge NOTIFY changed)
    Q_PROPERTY(bool hotKeyHint READ hotKeyHint NOTIFY changed)
    Q_PROPERTY(QString shortcut READ shortcut CONSTANT)
    // The Snooze button's held choices, in order ("1 Hour", "4 Hours", "Tomorrow").
    Q_PROPERTY(QStringList snoozeChoices READ snoozeChoices CONSTANT)
    Q_PROPERTY(InboxQueueModel *queue READ queue CONSTANT)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY changed)
    Q_PROPERTY(QVariantMap detail READ detail NOTIFY changed)
    // The rows the selected alert kept, for the detail's rows table.
    Q_PROPERTY(RowsTableModel *rows READ rows CONSTANT)
    // The items it kept, when its monitor's provider shows its rows as items.
    Q_PROPERTY(AlertItemsModel *items READ items CONSTANT)
    Q_PROPERTY(QVariantMap actions READ actions NOTIFY changed)
    Q_PROPERTY(bool hasPending READ hasPending NOTIFY changed)
    Q_PROPERTY(QString pendingWords READ pendingWords NOTIFY changed)
    Q_PROPERTY(QString pendingTitle READ pendingTitle NOTIFY changed)
    Q_PROPERTY(double pendingUntil READ pendingUntil NOTIFY changed)
    Q_PROPERTY(QString watchingSentence READ watchingSentence NOTIFY changed)
    // Raised whenever the reply field should take the keyboard focus (R, Return).
    Q_PROPERTY(int replyRequest READ replyRequest NOTIFY changed)
    // What draws a session's conversation in the detail; empty draws none.
    Q_PROPERTY(QUrl conversationView READ conversationView CONSTANT)
public:
    InboxWindow(InboxModel *model, WatchCenter *center, QSettings *defaults, QObject *parent = nullptr);
    ~InboxWindow() override;

    // Where the bar is, asked at each fresh show; nothing centres the panel.
    std::function<std::optional<InboxGeometry::Anchor>()> anchor = [] { return std::nullopt; };
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    std::function<void()> beep;
    std::function<void()> shown = [] {};

    void show();
    Q_INVOKABLE void close();
    // The hot key: closes the inbox when it is the active window, else shows it.
    void toggle();
    // Whether the global hot key could be had: the title bar names it only then.
    void setHotKeyAvailable(bool available);

    // One key press as the window handles it: true when consumed.
    bool handleKey(int key, quint32 keyCode, Qt::KeyboardModifiers modifiers);

    QQuickView *view() const { return m_view.get(); }
    InboxModel *model() const { return m_model; }
    bool isShown() const;

    int badge() const;
    bool hotKeyHint() const { return m_hotKey; }
    QString shortcut() const;
    QStringList snoozeChoices() const;
    InboxQueueModel *queue() const { return m_queue; }
    RowsTableModel *rows() const { return m_rows; }
    AlertItemsModel *items() const { return m_items; }
    QString selectedId() const;
    QVariantMap detail() const;
    QVariantMap actions() const;
    bool hasPending() const;
    QString pendingWords() const;
    QString pendingTitle() const;
    double pendingUntil() const;
    QString watchingSentence() const;
    int replyRequest() const;
    QUrl conversationView() const;

    Q_INVOKABLE void select(const QString &entryId);
    // The reply field of the shown session: its words go to the selected
    // entry's session through the model, a moment later on this thread, and
    // only while that entry is still the one selected.
    Q_INVOKABLE void attachReply(ReplyDraft *draft);
    // A control of the action bar or the session bar: "done", "resolve",
    // "snooze", "agent", "interrupt", "end", "open", "undo", "conversation".
    // "snoozeChoice" takes the index of one of snoozeChoices.
    Q_INVOKABLE void act(const QString &op, int number = 0);
    // The toast's countdown at a moment (ms since the epoch), 1 to 0.
    Q_INVOKABLE double remaining(double nowMs) const;
    // How tall what fired an alert may be above its agent part.
    Q_INVOKABLE static double firedLimit(double middleHeight) { return InboxGeometry::firedLimit(middleHeight); }

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makePanel();
    void refreshView();
    void refreshRows();
    void saveSize();

    QPointer<InboxModel> m_model;
    QPointer<WatchCenter> m_center;
    QSettings *m_defaults;
    InboxQueueModel *m_queue;
    RowsTableModel *m_rows;
    AlertItemsModel *m_items;
    // Whose rows the table and the items hold, so an unchanged alert keeps them.
    std::optional<std::pair<QUuid, QList<NewRow>>> m_rowsOf;
    std::unique_ptr<QQuickView> m_view;
    QTimer *m_sizeSave = nullptr;
    QTimer *m_ages = nullptr;
    bool m_hotKey = true;
    QSizeF m_shownSize;
};
