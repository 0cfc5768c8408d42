#pragma once
// Text that a POSIX shell reads back as exactly one word, whatever it holds.

#include <QtCore/QString>

namespace ShellQuoting {

// The text in single quotes, each ' inside written as '\'' (a'b becomes
// 'a'\''b').
QString quoted(QStringView text);

} // namespace ShellQuoting
