#pragma once
// One labelled value shown in a two-column list: the context facts of a
// monitor and the facts of an item. The item record (Items.h) nests it as
// ItemDetail::Fact.

#include <QtCore/QString>

struct ItemDetailFact {
    QString label;
    QString value;

    bool operator==(const ItemDetailFact &) const = default;
};
