#pragma once

#include "connectionsettings.h"

#include <QString>
#include <QtGlobal>

namespace orvane {

// A start of the program timed from its process's start to its window's first paint: a child process
// (the measuring program itself, started again with kWindowChild first) makes the program's own entry
// steps with the settings file it is given, so that loading the libraries, connecting and reading the
// tables all count.
inline constexpr char kWindowChild[] = "--window-child";

// The child's side: the program's entry steps; prints "painted" and its peak resident memory once the
// window has been painted, and quits. An error box is written to standard error instead of shown.
int runWindowChild(int argc, char **argv);

struct WindowStart {
    double seconds = 0;
    qint64 peakResidentBytes = 0; // the child's, up to its first paint
};

// Writes the program's settings file (Orvane/orvane.ini under `configHome`, private to the user) for
// `settings`, with no limit on a statement's time: a benchmark company may take longer to read than
// the program allows a statement by default.
void writeProgramSettings(const QString &configHome, const ConnectionSettings &settings);

// Runs the child with its configuration folder at `configHome`. Throws Error when the window is never
// painted or the child showed an error box, with what the child said.
WindowStart timeWindowStart(const QString &configHome);

} // namespace orvane
