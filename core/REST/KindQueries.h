#pragma once
// What a kind's query reads, kept as a value beside the kind: a service
// writes one per kind (its words, and what else reading it needs: a default,
// an example, where a shared word goes), and the kind's table entry, its
// monitors and its form take theirs directly. Only a caller that names a
// kind by its id (a stored monitor's kind, an editor form) looks one up.

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <initializer_list>

// The query of a kind that needs nothing beside its words: its keys, the
// example a sentence about an unknown word shows where the kinds differ, and
// the keys it takes more than once where the kinds differ.
struct KindWords {
    QString kind;
    QStringList keys;
    QString example;
    QSet<QString> repeatable;
};

namespace KindQueries {

// The query of `kind` among `queries` (values with a `kind` id); the
// service's unknown-kind error for a kind that has none.
template <typename Error, typename Query>
const Query &of(std::initializer_list<const Query *> queries, const QString &kind)
{
    for (const Query *query : queries) {
        if (query->kind == kind)
            return *query;
    }
    throw Error::unknownKind(kind);
}

} // namespace KindQueries
