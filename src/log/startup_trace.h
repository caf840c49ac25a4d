#pragma once

// Start-up phases with monotonic timestamps, for finding where start-up
// time goes. Off unless VYR_STARTUP_TRACE is set: "1" counts from the
// moment the program's own code first runs; a number is the CLOCK_MONOTONIC
// time in nanoseconds at which the launcher started the process, so the
// loader's work shows too. Costs one branch per mark when off.
namespace startup_trace {

bool enabled();

// Records a phase ending now; the text must outlive the program (a literal).
void mark(const char *phase);

// Writes the phases so far to stderr as a table under the heading and
// starts a new table from here (the next one counts on from the same zero).
void report(const char *heading);

}  // namespace startup_trace
