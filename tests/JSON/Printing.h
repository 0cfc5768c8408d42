#pragma once
// Readable QString and QByteArray values in test failure messages.

#include "../TestSupport/QtPrinting.h"
