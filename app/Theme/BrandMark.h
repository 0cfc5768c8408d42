#pragma once
// Shows a provider's drawn mark to QML as BrandMark { provider: "mysql"; color: ... }.

#include "Symbols/BrandMarkItem.h"

#include <QtQml/qqmlregistration.h>

struct BrandMarkForeign {
    Q_GADGET
    QML_FOREIGN(BrandMarkItem)
    QML_NAMED_ELEMENT(BrandMark)
};
