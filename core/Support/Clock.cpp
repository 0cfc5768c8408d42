/*
 * Hands out one system clock, built on first use.
 */
#include "Support/Clock.h"

std::shared_ptr<const Clock> SystemClock::shared()
{
    static const auto clock = std::make_shared<const SystemClock>();
    return clock;
}
