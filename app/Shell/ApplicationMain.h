#pragma once
// The desktop application's main: the application object, the delegate that
// builds everything, and the event loop.

struct LaunchServices;

namespace ApplicationMain {
// `services` makes the areas the start-up wires together.
int run(int argc, char **argv, LaunchServices services);
}
