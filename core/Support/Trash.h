#pragma once
// Moving a file to the desktop's trash, the freedesktop.org way: the home
// trash for a file on the home trash's disk, else the trash at the top of
// the file's own disk. When no trash can be had the file stays where it is
// and the caller hears why; it is never deleted outright, and never moved
// anywhere else.

#include <QtCore/QString>

namespace TrashFolder {

// Moves the file; answers where it now lies. Throws MessageError ("Cannot
// move … to the trash: …") and leaves the file in place when it cannot.
QString move(const QString &path);

} // namespace TrashFolder
