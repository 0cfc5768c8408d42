#pragma once
// The desktop's panels for choosing where a file goes and which folder to
// use. The application installs them (they need its widgets); a window made
// without them, as in the tests, falls back to a typed path.

#include <QtCore/QString>

#include <functional>
#include <optional>

namespace FileChooser {
// A title, the suggested path and a name filter such as "CSV files (*.csv)";
// none when the user cancelled.
using SaveFile = std::function<std::optional<QString>(const QString &title, const QString &suggested, const QString &filter)>;
// A title and the folder to start in; none when the user cancelled.
using Folder = std::function<std::optional<QString>(const QString &title, const QString &start)>;

void install(SaveFile saveFile, Folder folder);
const SaveFile &saveFile();
const Folder &folder();
} // namespace FileChooser
