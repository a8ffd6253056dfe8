// Calls that other threads make on the main thread: the thread of the
// program's windows and of the root object.  The caller waits while the main
// thread runs the call from its message loop (a hidden window of the main
// thread takes them), as a call into a single-threaded apartment does.
#pragma once

#include <functional>

namespace NorvShell {

namespace main_thread_calls {

// On the main thread: calls are taken from now on.
void start();
// On the main thread: no call is taken any more, and the waiting ones fail.
void stop();
// Whether the calling thread is the main thread (the one that started;
// before start, every thread counts as the main one).
bool on_main_thread();
// Runs fn on the main thread and waits for it (directly when already
// there, or before start).  False when the main thread takes no calls any
// more; fn then has not run.  An exception of fn is caught and makes the
// result false.
bool run(const std::function<void()>& fn);

}  // namespace main_thread_calls

}  // namespace NorvShell
