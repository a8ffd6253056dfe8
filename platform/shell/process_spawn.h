// Starting the program's own processes: run directly by absolute path, never
// through a shell, so no argument is ever read as shell syntax.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

// The absolute path of the running program's file; empty when unknown.
std::string executable_path();

// Starts `program` (an absolute path) with `args` (not counting the program
// name) in a session of its own: standard input from /dev/null, standard
// output and error written to log_path (a new file of mode 0600, replacing
// an older one; /dev/null when empty), every other descriptor closed.
// Returns the process id, or -1 with *error set to the errno value (EINVAL
// for a relative path).  The caller may wait for the process; nothing else
// keeps track of it.
pid_t spawn_detached(const std::string& program, const std::vector<std::string>& args,
                     const std::string& log_path, int* error = nullptr);

}  // namespace platform
