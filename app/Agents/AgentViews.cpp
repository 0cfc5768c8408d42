/*
 * Holds the single object through which QML and the models reach the hub and the watch center's
 * facts, and hooks it into the start-up. plugIn() registers the panes and wraps the agents
 * factory; the hub appears only when that factory is called, and install() then publishes it. Hub,
 * center and terminal view share one signal, so readers must cope with null until it fires and may
 * hear it more than once. The remaining functions are static helpers that turn a kind's raw value
 * or a reply's spans into something to draw.
 */
#include "Agents/AgentViews.h"

#include "Agents/AgentCardRules.h"
#include "Agents/AgentSettingsFacts.h"
#include "Inbox/InboxAgent.h"

#include "Settings/General/GeneralPaneModel.h"
#include "Settings/Window/SettingsWindowController.h"
#include "Settings/Window/WatchCenterSettingsSources.h"
#include "Shell/LaunchServices.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickTextDocument>

AgentViews *AgentViews::instance()
{
    // Made on first use and never deleted, so the pointer stays valid until the process ends.
    static AgentViews *views = new AgentViews;
    return views;
}

AgentViews *AgentViews::create(QQmlEngine *, QJSEngine *)
{
    // Without this the QML engine could delete the object as its own, while C++ callers still
    // reach it through instance().
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

void AgentViews::install(AgentHubViewing *hub, AgentCenterViewing *center)
{
    // Both pointers are set before the signal, so no listener sees a new hub beside an old center.
    instance()->m_hub = hub;
    instance()->m_center = center;
    Q_EMIT instance()->installed();
}

void AgentViews::plugIn(LaunchServices &services)
{
    SettingsWindowController::registerPane(QStringLiteral("agents"),
                                           QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Agents/AgentsSettingsPane.qml")));
    // Where "General › AI Agents" leads: the agents' setup, the General
    // pane's last section (and the whole pane of a window made without one).
    SettingsWindowController::registerPane(QStringLiteral("general"),
                                           QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Agents/GeneralAgentsPane.qml")));
    GeneralPaneModel::setAgentsSection(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Agents/AgentSetupSection.qml")));
    // The live terminal in every session's tab and page.
    setTerminalView(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Agents/AgentTerminalView.qml")));
    // The capture copies the earlier factory before the assignment replaces it; the new one
    // therefore calls that factory and not itself.
    services.agents = [make = services.agents](WatchCenter &center) {
        std::shared_ptr<AgentHubbing> hub = make(center);
        // A hub that offers no viewing is still returned to the application, but the views stay
        // without one.
        if (hub && hub->viewing()) {
            install(hub->viewing(), new WatchCenterAgentFacts(&center, hub->viewing()));
            // The settings window's Agents row and session pages hear of the sessions.
            WatchCenterSettingsSources::setAgentFacts(new AgentSettingsFacts(hub->viewing(), hub->viewing()));
        }
        return hub;
    };
}

void AgentViews::setTerminalView(const QUrl &component)
{
    instance()->m_terminalView = component;
    Q_EMIT instance()->installed();
}

// An empty function brings the system clock back, since now() tests for it.
void AgentViews::setClock(std::function<QDateTime()> now)
{
    instance()->m_now = std::move(now);
}

QDateTime AgentViews::now()
{
    return instance()->m_now ? instance()->m_now() : QDateTime::currentDateTimeUtc();
}

void AgentViews::style(QQuickTextDocument *document, const QVariantList &spans)
{
    // Styling changes the document, which tells the text item its text
    // changed, which asks for styling again.
    static bool styling = false;
    if (styling || !document || !document->textDocument())
        return;
    styling = true;
    QTextDocument *text = document->textDocument();
    // characterCount() includes the final paragraph separator: "abc" counts 4, so 3 can be styled.
    const int length = text->characterCount() - 1;
    int position = 0;
    QTextCursor cursor(text);
    // Spans lie end to end: texts of 5 and 3 units style 0 to 5 and 5 to 8. QString sizes and
    // cursor positions both count UTF-16 units, so they agree.
    for (const QVariant &value : spans) {
        if (position >= length)
            break;
        const QVariantMap span = value.toMap();
        const int size = int(span.value(QStringLiteral("text")).toString().size());
        cursor.setPosition(position);
        // QTextCursor refuses a position past the end, so a span longer than the shown text is cut
        // at its length.
        cursor.setPosition(std::min(position + size, length), QTextCursor::KeepAnchor);
        QTextCharFormat format;
        if (span.value(QStringLiteral("strong")).toBool())
            format.setFontWeight(QFont::Bold);
        if (span.value(QStringLiteral("emphasis")).toBool())
            format.setFontItalic(true);
        if (span.value(QStringLiteral("strike")).toBool())
            format.setFontStrikeOut(true);
        if (span.value(QStringLiteral("code")).toBool())
            format.setBackground(QColor(255, 255, 255, 26));
        if (!span.value(QStringLiteral("link")).toString().isEmpty())
            format.setFontUnderline(true);
        // Merging touches only the properties set above, so a plain span keeps the text's own
        // font.
        cursor.mergeCharFormat(format);
        position += size;
    }
    styling = false;
}

// A kind that does not parse is shown by its raw value instead of an empty label.
QString AgentViews::name(const QString &kind)
{
    const auto parsed = AgentKinds::fromRawValue(kind);
    return parsed ? AgentAdapters::adapter(*parsed).name() : kind;
}

QString AgentViews::shortName(const QString &kind)
{
    const auto parsed = AgentKinds::fromRawValue(kind);
    return parsed ? AgentAdapters::adapter(*parsed).shortName() : kind;
}

QString AgentViews::markSign(const QString &kind) { return InboxAgent::markSign(kind); }

QString AgentViews::markSymbol(const QString &kind) { return InboxAgent::markSymbol(kind); }

// Two kinds have their colour fixed here; the others take the card's accent, or white where there
// is none. An unparsed kind matches neither comparison.
QColor AgentViews::markColor(const QString &kind)
{
    const auto parsed = AgentKinds::fromRawValue(kind);
    if (parsed == AgentKind::cursor)
        return QColor(236, 236, 236);
    if (parsed == AgentKind::codex)
        return QColor(16, 163, 127);
    return AgentCardRules::accent(parsed).value_or(QColor(Qt::white));
}

QString AgentViews::firstCharacters(const QString &text, int count)
{
    return AgentCardRules::firstCharacters(text, count);
}

int AgentViews::characterCount(const QString &text)
{
    return AgentCardRules::characterCount(text);
}

int AgentViews::typingStep(int characters)
{
    return AgentCardRules::typingStep(characters);
}

#include "moc_AgentViews.cpp"
