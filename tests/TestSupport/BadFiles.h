#pragma once
// The states a file of the home can be left in by anything but Quenlark: a
// folder, a FIFO, a link to another file, a 2 GB file, bytes that are not
// UTF-8, a file its reader may not read. Tests put one in a store's place and
// check that it is still there, or set aside beside it, as it was made.

#include <QtCore/QList>
#include <QtCore/QString>

namespace BadFiles {

enum class Form { folder, fifo, link, huge, notUTF8, unreadable };

const QList<Form> &all();
const char *name(Form form);

// Makes `form` at path (its folder made first). A link names `target`;
// an unreadable file is owner-only and owned by root.
void make(Form form, const QString &path, const QString &target);

// Whether what make() put at path is still there or set aside beside it
// ("<name>.unreadable-…"), unchanged (bytes may follow the original ones:
// an append-only log goes on after them).
bool kept(Form form, const QString &path, const QString &target);

} // namespace BadFiles
