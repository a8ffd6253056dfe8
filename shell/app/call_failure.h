// Why the last failed call of a thread to the root object failed, as the
// error information of a thread in COM: the callee sets the text before it
// returns a failure, and the caller takes it (once) after the call.  The
// hand-off carries it from the running instance to the starting process.
#pragma once

#include <string>

namespace NorvShell {

void SetCallFailure(std::u16string text);
// The text set last on this thread (empty when none), forgotten hereby.
std::u16string TakeCallFailure();

}  // namespace NorvShell
