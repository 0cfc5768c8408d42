#pragma once
// The pictures of the services' field forms: a kind, a query and a title for
// each, drawn by the editor's screenshots as its query card.

#include <QtCore/QList>
#include <QtCore/QString>

namespace FieldFormShots {

struct Shot {
    QString file;
    QString kind;
    QString query;
    QString title;
};

const QList<Shot> &all();

} // namespace FieldFormShots
