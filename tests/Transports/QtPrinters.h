#pragma once
// Readable Qt values in test failure messages.

#include "../TestSupport/QtPrinting.h"
