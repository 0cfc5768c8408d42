#pragma once
// The agent hub as the start-up sees it (AgentHubbing).

#include "Shell/LaunchServices.h"

namespace AgentHubService {

std::function<std::shared_ptr<AgentHubbing>(WatchCenter &)> maker();

} // namespace AgentHubService
