// Temporary copies of the updater's own executable.
//
// The updater may be started from a copy "Velorin_XXXXX" (plus the platform's executable
// suffix) beside "Velorin", five characters each 0-9 or A-Z. A running copy hides its own file
// and has it removed (at the next restart where the system cannot remove a running file; at
// once here). Runs with work to do remove the copies earlier runs left behind. None of these
// reports or logs anything: a copy that cannot be handled is simply left.
#pragma once

void HideRunningCopy();
void ScheduleRunningCopyDeletion();
void DeleteStaleCopies();
