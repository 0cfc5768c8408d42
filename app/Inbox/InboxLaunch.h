#pragma once
// Plugs the inbox into the application's start-up: the inbox window with its
// model beside the notch presenter, and the global hot key that toggles it.

struct LaunchServices;

namespace InboxLaunch {
void install(LaunchServices &services);
}
