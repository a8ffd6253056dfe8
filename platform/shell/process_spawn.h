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
// output and error appended to log_path (made with mode 0600 when missing;
// /dev/null when empty), every other descriptor closed.
// Returns the process id, or -1 with *error set to the errno value (EINVAL
// for a relative path).  The caller may wait for the process; nothing else
// keeps track of it.
pid_t spawn_detached(const std::string& program, const std::vector<std::string>& args,
                     const std::string& log_path, int* error = nullptr);

// Begins a new log: when standard error is the file at log_path (as
// spawn_detached gave it), that file is kept as log_path + ".old" (replacing
// an older one) and standard output and error go on in a new, empty file at
// log_path.  Nothing happens (false) otherwise.  For the one process that
// owns the log (the caller makes sure), so that each keeps its
// predecessor's words.
bool begin_new_log(const std::string& log_path);

}  // namespace platform
