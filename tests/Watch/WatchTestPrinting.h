#pragma once
// Readable failure output for the Qt values these tests compare.

#include "../TestSupport/QtPrinting.h"
