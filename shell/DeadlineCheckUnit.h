#pragma once
// The deadline check run: a start with the switch "DeadlineCheck" (from the
// user's autostart entry) looks at every database for keys whose return is
// due and offers to start the program when there are any. No main window
// exists in such a run; with a display its question box shows on its own,
// without one the lines are printed and the answer is No.
//
// The run never writes: each database is opened in the global store with
// saving switched off first, a tenant whose database does not exist is
// skipped (never created, its folder not made), and nothing is saved when
// the database is closed again.

#include <string>
#include <vector>

// At most this many tenant lines; a further due tenant adds "...".
inline constexpr size_t kDeadlineCheckMaxLines = 10;

// The message lines: one per database with due holdings (its tenant's name,
// ": " and the count phrase; the count phrase alone for the single default
// database). False when no data folder is known (nothing looked at).
bool collectDeadlineLines(std::vector<std::string> &lines);
// The question shown for the lines (heading, lines, closing question).
std::string deadlineQuestionText(const std::vector<std::string> &lines);
// The whole run; on Yes the program is started again without parameters.
void runDeadlineCheck();
