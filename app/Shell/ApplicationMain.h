#pragma once
// The desktop application's main: the application object, the delegate that
// builds everything, and the event loop.

namespace ApplicationMain {
int run(int argc, char **argv);
}
