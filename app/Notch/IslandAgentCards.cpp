/*
 * Equips an island's view and model to show agent cards. The installer gives the model a function
 * that builds a session's wiring and gives the QML root the component that draws the card. Both
 * outlive the installing call, so they hold guarded pointers to the model and the presenter rather
 * than references.
 */
#include "Notch/IslandAgentCards.h"

#include "Bar/BarPresenter.h"

#include <QtCore/QPointer>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

namespace IslandAgentCards {

IslandSurface::AgentCardInstaller installer(Builder build)
{
    return [build](QQuickView &view, NotchViewModel &model) {
        QPointer<NotchViewModel> island(&model);
        model.agentSessionView = [build, island](const QUuid &session, std::function<void()> close) {
            // The switcher keeps the card on its cell and shows the other session.
            auto switchCard = [island](const QUuid &other) {
                // Does nothing once the model is gone or no session is open. Otherwise it reopens
                // with the same cell id and just the session replaced.
                if (island && island->state().agentSession)
                    island->openAgentSession({island->state().agentSession->cellId, other.toString(QUuid::WithoutBraces)});
            };
            return build(session, std::move(close), std::move(switchCard));
        };
        QQuickItem *root = view.rootObject();
        if (!root)
            return;
        // The root item is the component's parent, so the component is deleted with it.
        auto *component = new QQmlComponent(view.engine(), QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Notch/IslandAgentCard.qml")),
                                            QQmlComponent::PreferSynchronous, root);
        if (component->isError())
            qWarning("island agent card: %s", qPrintable(component->errorString()));
        root->setProperty("agentCard", QVariant::fromValue(component));
    };
}

IslandSurface::AgentCardInstaller installer(BarPresenter &presenter)
{
    QPointer<BarPresenter> owner(&presenter);
    return installer([owner](const QUuid &session, std::function<void()> close,
                             std::function<void(const QUuid &)> switchCard) -> std::unique_ptr<QObject> {
        // The presenter may be destroyed before the island; a null wiring is then returned.
        if (!owner)
            return nullptr;
        return owner->agentCard(session, std::move(close), std::move(switchCard));
    });
}

} // namespace IslandAgentCards
