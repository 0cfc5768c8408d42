#pragma once
// The three ways a shell monitor reads a finished run as a table: its output
// lines, the objects of the JSON array it printed, or its failing exit status.

#include "Connectors/Rows.h"

struct ShellOutput;

namespace ShellRows {

// One "LINE" row per non-blank output line. Throws ShellError::failed when
// the command failed and wrote to standard error.
ResultSet lines(const ShellOutput &output);

// One row per object of a JSON array, one column per key. Throws
// ShellError::failed as lines() does, or ShellError::unreadable.
ResultSet json(const ShellOutput &output);

// "EXIT_CODE" and "OUTPUT": one row while the command fails, none after a
// success. Never fails.
ResultSet exitCode(const ShellOutput &output);

} // namespace ShellRows
