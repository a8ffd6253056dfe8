// A later start's end of the hand-off: the root object of the running
// instance, reached over the hand-off socket (started when none runs).  Its
// collection hands out copies of the city references (their state does not
// change once read); window objects do not travel: GetBaseView answers
// E_NOTIMPL and the marker window is null.
#pragma once

#include <string>

#include "api/norv.h"

namespace NorvShell {

// The program started as the server when none answers (the running
// executable unless set); tests and tools that are not the program name it.
void set_server_program(const std::string& path);
std::string server_program();

// The root of the running instance of this user.  When none answers and
// start is true, the server program is started (directly, by its absolute
// path, with -Embedding) and asked again for a bounded time.  Throws
// std::runtime_error with the reason when no instance can be reached, or
// when the one that holds the socket does not answer the greeting within
// greeting_ms (a hung instance).
constexpr int kGreetingMilliseconds = 20000;
NorvCore::INorvPtr ConnectRunningInstance(bool start, int greeting_ms = kGreetingMilliseconds);

// A start that cannot show windows starts no server (a server that nobody
// can see would keep its start waiting at a splash nobody can press): with
// a reason set, ConnectRunningInstance throws std::runtime_error with it
// where it would start one.  Empty: servers are started.
void set_server_start_refusal(const std::string& reason);

// How long a start waits for a server it started to answer.
constexpr int kServerStartMilliseconds = 20000;

}  // namespace NorvShell
