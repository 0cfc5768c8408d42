#pragma once
// What the edge bar's panels show and what their controls do: the bar
// panel (tab, column, badge, the more part's actions, the agents' dots), the
// side panel beside the hovered part (the inbox, the agents, or the
// settings), and the card panel's content. The panels' QML reads it as
// `bar`. The user's actions go to the hooks (the presenter fills them in);
// what needs the windows (opening a side panel, folding, placing a card or
// a tooltip) goes to the window hooks, which BarWindow fills in.

#include "Bar/BarInboxRows.h"
#include "Bar/BarModel.h"
#include "Shell/BarSettings.h"

#include "Alerts/Snooze.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QRectF>
#include <QtCore/QUuid>
#include <QtCore/QVariantList>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class BarViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the bar's window")
    // The bar panel.
    Q_PROPERTY(QString edge READ edgeName NOTIFY changed)
    Q_PROPERTY(QRectF tabRect READ tabRect NOTIFY changed)
    Q_PROPERTY(QRectF columnRect READ columnRect NOTIFY changed)
    Q_PROPERTY(QRectF inboxRect READ inboxRect NOTIFY changed)
    Q_PROPERTY(QRectF moreRect READ moreRect NOTIFY changed)
    Q_PROPERTY(QVariantList seams READ seams NOTIFY changed)
    Q_PROPERTY(bool expanded READ expanded NOTIFY changed)
    Q_PROPERTY(int hoveredPart READ hoveredPart NOTIFY changed)
    Q_PROPERTY(int badge READ badge NOTIFY changed)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY changed)
    Q_PROPERTY(QString inboxSymbol READ inboxSymbol NOTIFY changed)
    Q_PROPERTY(QString inboxHelp READ inboxHelp CONSTANT)
    Q_PROPERTY(QString shortcutText READ shortcutText CONSTANT)
    Q_PROPERTY(bool moreOpen READ moreOpen NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(bool notices READ notices NOTIFY changed)
    Q_PROPERTY(bool showsSettings READ showsSettings NOTIFY changed)
    Q_PROPERTY(QVariantList moreActions READ moreActions NOTIFY changed)
    Q_PROPERTY(QVariantList agentDots READ agentDots NOTIFY changed)
    Q_PROPERTY(QVariantList restDotCenters READ restDotCenters NOTIFY changed)
    Q_PROPERTY(QVariantList restDotColors READ restDotColors NOTIFY changed)
    Q_PROPERTY(QColor surfaceColor READ surfaceColor CONSTANT)
    Q_PROPERTY(QColor countColor READ countColor CONSTANT)
    // The side panel.
    Q_PROPERTY(int sidePart READ sidePart NOTIFY sideChanged)
    Q_PROPERTY(QString hoveredRow READ hoveredRow NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QVariantList entryRows READ entryRows NOTIFY changed)
    Q_PROPERTY(QString moreText READ moreText NOTIFY changed)
    Q_PROPERTY(QVariantList snoozeChoices READ snoozeChoices CONSTANT)
    Q_PROPERTY(QString settingsVersion READ settingsVersion NOTIFY sideChanged)
    Q_PROPERTY(QVariantList settingsRows READ settingsRows NOTIFY sideChanged)
    Q_PROPERTY(QVariantList settingsActions READ settingsActions NOTIFY sideChanged)
    Q_PROPERTY(QObject *agentsModel READ agentsModel CONSTANT)
    Q_PROPERTY(double agentsMaxHeight READ agentsMaxHeight NOTIFY sideChanged)
    // The card panel: "agent" (an AgentCardWiring) or "conversation" (a
    // BarConversationModel), and its model.
    Q_PROPERTY(QString cardKind READ cardKind NOTIFY cardChanged)
    Q_PROPERTY(QObject *cardModel READ cardModel NOTIFY cardChanged)
public:
    // What the user's actions do; every hook may be left empty.
    struct Hooks {
        std::function<void()> openInbox;
        std::function<void(const QString &)> openEntry;
        std::function<void(const QString &, const QString &)> ask; // entry id, agent kind
        std::function<void(const QString &, const QuietPeriod &)> snooze;
        std::function<void(const QString &)> acknowledge;
        std::function<void(const BarModel::Agent &)> openAgent;
        std::function<void(const BarModel::Agent &)> endAgent;
        // The card of a session, and the conversation of an agent without
        // one (none when it has no log); each calls `close` to dismiss itself.
        std::function<std::unique_ptr<QObject>(const QUuid &session, std::function<void()> close)> agentCard;
        std::function<std::unique_ptr<QObject>(const BarModel::Agent &, std::function<void()> close)> conversation;
        std::function<void(BarMore)> more;
        std::function<void()> settingsShown;
        std::function<std::optional<BarSettings>()> settings;
        std::function<void()> opened;
    };
    // What the panels ask of the windows.
    struct Windows {
        std::function<void()> openMore;
        std::function<void()> toggleSettings;
        std::function<void()> fold;
        std::function<void()> refitSide;
        std::function<void(double)> cardWantsHeight;
        std::function<void()> cardTaken;
        std::function<QPointF(const QRectF &, const QSizeF &, const QString &)> toolTipAt;
        std::function<std::optional<QRectF>()> visibleFrame;
    };

    explicit BarViewModel(QObject *parent = nullptr);
    ~BarViewModel() override;

    BarModel &model() { return m_model; }
    const BarModel &model() const { return m_model; }
    Hooks hooks;
    Windows windows;

    QString edgeName() const { return NotchEdges::rawValue(m_model.edge); }
    QRectF tabRect() const { return m_model.layout().tab(); }
    QRectF columnRect() const { return m_model.layout().column(); }
    QRectF inboxRect() const { return *m_model.layout().frame(BarLayout::Part::inbox); }
    QRectF moreRect() const { return *m_model.layout().frame(BarLayout::Part::more); }
    QVariantList seams() const;
    bool expanded() const { return m_model.expanded; }
    int hoveredPart() const { return m_model.hovered ? int(*m_model.hovered) : -1; }
    int badge() const { return m_model.badge; }
    QString badgeText() const;
    QString inboxSymbol() const;
    QString inboxHelp() const;
    QString shortcutText() const { return Inbox::shortcut(); }
    bool moreOpen() const { return m_model.moreOpen; }
    bool muted() const { return m_model.muted; }
    bool notices() const { return m_model.notices > 0; }
    bool showsSettings() const { return m_model.showsSettings; }
    QVariantList moreActions() const;
    QVariantList agentDots() const;
    QVariantList restDotCenters() const;
    QVariantList restDotColors() const;
    QColor surfaceColor() const { return BarTone::surface(); }
    QColor countColor() const { return BarTone::count(); }

    // The side panel: which part it stands beside, the settings it shows,
    // and where its rows are (panel coordinates, the pointer poll's).
    int sidePart() const { return m_sidePart ? int(*m_sidePart) : -1; }
    const std::optional<BarLayout::Part> &side() const { return m_sidePart; }
    // Shown (told every time) or closed (told when one was open).
    void setSide(std::optional<BarLayout::Part> part);
    const std::optional<BarSettings> &settings() const { return m_settings; }
    void setSettings(std::optional<BarSettings> settings) { m_settings = std::move(settings); }
    QHash<QString, QRectF> &rowFrames() { return m_rowFrames; }
    QString hoveredRow() const { return m_model.hoveredRow.value_or(QString()); }
    QString countText() const { return BarInboxRows::countText(m_model.badge); }
    QVariantList entryRows() const;
    QString moreText() const { return BarInboxRows::moreText(m_model.entries).value_or(QString()); }
    QVariantList snoozeChoices() const;
    QString settingsVersion() const { return m_settings ? m_settings->version : QString(); }
    QVariantList settingsRows() const;
    QVariantList settingsActions() const;
    QObject *agentsModel() const;
    double agentsMaxHeight() const;

    // The card panel's content; the old content leaves the view before its
    // model goes.
    QString cardKind() const { return m_cardKind; }
    QObject *cardModel() const { return m_cardModel.get(); }
    void setCard(const QString &kind, std::unique_ptr<QObject> model);
    std::optional<BarModel::Agent> agentWithID(const QString &id) const;

    // The view's buttons.
    Q_INVOKABLE void openInbox();
    Q_INVOKABLE void openMore();
    Q_INVOKABLE void choose(int more);
    Q_INVOKABLE void openAgentAt(int index);
    // The agents panel's rows (by agent id).
    Q_INVOKABLE void openAgent(const QString &id);
    Q_INVOKABLE void endAgent(const QString &id);
    Q_INVOKABLE void setRowFrames(const QVariantMap &frames);
    Q_INVOKABLE void refitSide();
    // The card's content wants this height; its handle was taken (dragged).
    Q_INVOKABLE void cardWantsHeight(double height);
    Q_INVOKABLE void cardTaken();
    // The inbox panel's rows.
    Q_INVOKABLE void openEntry(const QString &id);
    Q_INVOKABLE void acknowledge(const QString &id);
    Q_INVOKABLE void snooze(const QString &id, int choice);
    Q_INVOKABLE void ask(const QString &id, const QString &kind);
    // The settings panel's rows (settings rows first, then the actions).
    Q_INVOKABLE void runSetting(int index);
    // A side panel's row reports where it is (panel content coordinates).
    Q_INVOKABLE void reportRow(const QString &id, const QRectF &frame);
    // Where the name of a bar control shows (desktop coordinates): on `side`
    // of it unless that covers an open side or card panel.
    Q_INVOKABLE QPointF toolTipAt(const QRectF &control, const QSizeF &size, const QString &side) const;

Q_SIGNALS:
    void changed();
    void sideChanged();
    void cardChanged();

private:
    BarModel m_model;
    std::optional<BarLayout::Part> m_sidePart;
    std::optional<BarSettings> m_settings;
    QHash<QString, QRectF> m_rowFrames;
    std::unique_ptr<QObject> m_agentsModel;
    QString m_cardKind;
    std::unique_ptr<QObject> m_cardModel;
};
