#pragma once
// The island's agent card in the running application: the same card the
// edge bar shows (AgentNotchCard bound to an AgentCardWiring that the
// presenter builds), opened under the cell of the monitor the session works
// on. Its switcher shows another session in the same card; its close closes
// only the card it was built for.

#include "Notch/IslandSurface.h"

#include <QtCore/QUuid>

#include <functional>
#include <memory>

class BarPresenter;

namespace IslandAgentCards {
// Builds a card's wiring for a session, given the close of that very card
// and the switch to another session of the same cell.
using Builder = std::function<std::unique_ptr<QObject>(const QUuid &session, std::function<void()> close,
                                                       std::function<void(const QUuid &)> switchCard)>;
IslandSurface::AgentCardInstaller installer(Builder build);
// The application's: the presenter builds the wiring; once it is gone,
// cards show nothing.
IslandSurface::AgentCardInstaller installer(BarPresenter &presenter);
} // namespace IslandAgentCards
