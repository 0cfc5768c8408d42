#pragma once
// Memory sizes as short texts ("512 MB", "1.5 GB") and back, for the local
// developer sources. MB means 2^20 bytes and GB 2^30.

#include <QtCore/QString>

#include <optional>

namespace MemorySize {

// GB with one decimal from 1 GB up; whole MB from 10 MB; else MB with one
// decimal. A trailing ".0" is dropped.
QString text(double bytes);

// A positive decimal number directly followed by m, mb, mib, g, gb or gib
// (any letter case), in bytes; nothing for anything else.
std::optional<double> bytes(const QString &text);

} // namespace MemorySize
