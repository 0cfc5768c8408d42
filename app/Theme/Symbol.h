#pragma once
// Shows the symbol item to QML as Symbol { name: "bell.fill"; color: ...; size: 12 }.

#include "Symbols/SymbolItem.h"

#include <QtQml/qqmlregistration.h>

struct SymbolForeign {
    Q_GADGET
    QML_FOREIGN(SymbolItem)
    QML_NAMED_ELEMENT(Symbol)
};
