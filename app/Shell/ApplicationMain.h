#pragma once
// The desktop application's main: the application object, the delegate that
// builds everything, and the event loop.

#include <functional>

struct LaunchServices;

namespace ApplicationMain {
// `plugIn` lets the areas built above the shell put their own services in.
int run(int argc, char **argv, const std::function<void(LaunchServices &)> &plugIn = {});
}
