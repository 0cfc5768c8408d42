#pragma once
// What the JSON files share inside Support: the order of member names and
// the shortest text of a double. Not for use outside the JSON files.

#include "Support/JSONValue.h"

#include <QtCore/QList>
#include <QtCore/QString>

namespace JSONInternal {

// Deep enough for any real answer, shallow enough that the recursive reader
// and writer never exhaust a thread's stack.
constexpr int kMaxDepth = 512;

// Names compared in Unicode scalar order: <0, 0 or >0.
int compareNames(QStringView a, QStringView b);

// Sorts by name and keeps the last of members that share a name.
void sortMembers(QList<JSONMember> &members);

// A null value that outlives every caller.
const JSONValue &sharedNull();

// The shortest digits that read back as `value`.
QString renderDouble(double value);

} // namespace JSONInternal
