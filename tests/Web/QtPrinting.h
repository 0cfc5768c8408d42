#pragma once
// Readable gtest failure output for Qt values.

#include "../TestSupport/QtPrinting.h"

#include <optional>
