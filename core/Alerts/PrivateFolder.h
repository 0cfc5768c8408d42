#pragma once
// Folders that hold state shared between the application and the command
// line must be really folders, ours, and owner-only before we use them.

#include "Support/Errors.h"

#include <QtCore/QString>

namespace PrivateFolder {

class Refused : public QuenlarkError {
public:
    Refused(QString path, QString reason) : path(std::move(path)), reason(std::move(reason)) {}
    QString message() const override
    {
        return QStringLiteral("Quenlark will not use ") + path + QStringLiteral(": ") + reason + u'.';
    }
    CheckErrorCategory checkCategory() const override { return CheckErrorCategory::permission; }

    QString path;
    QString reason;
};

// Makes sure folder exists (creating it, 0700, when `create`), is a folder,
// belongs to the real user and is owner-only. Returns false when it is
// missing and `create` is false; throws Refused (or MessageError when it
// cannot be created) otherwise.
bool prepare(const QString &folder, bool create, bool followingLinks);

} // namespace PrivateFolder
