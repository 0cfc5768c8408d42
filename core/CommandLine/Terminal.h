#pragma once
// Where the commands write, and the one way they report a failure. Writes go
// straight to the descriptors (nothing buffered is lost when a command ends
// the process), each text line cleaned of control characters first. A reader
// that went away (a closed pipe) ends the output quietly instead of killing
// the process.

#include "CommandLine/CommandLineInterface.h"

#include <QtCore/QString>

class JSONValue;

namespace Terminal {

// Each line of `text` cleaned for the terminal, then one line feed.
void out(const QString &text);
void err(const QString &text);
// Written as it stands (the usage text, JSON), then one line feed.
void outRaw(const QString &text);
void errRaw(const QString &text);
// CLIOutput::json of the value and a line feed on standard output.
void json(const JSONValue &value);

// JSON: the failure object on standard output; text: "✗ " and the message on
// standard error. Always failed.
CLICommand::Exit fail(const QString &message, bool json);

// True once a write to standard output failed for another reason than a
// closed reader.
bool outputFailed();
// The sentence for that failure, or an empty text.
QString outputFailure();

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so no
// file opened later takes their place and receives the output. Call first
// thing in main, before anything is opened.
void reserveStandardDescriptors();

} // namespace Terminal
