#pragma once
// Moved below the providers; kept so older includes still build.
#include "Connectors/SQLWarehouses.h"
