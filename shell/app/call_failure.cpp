/*
 * Keeps one text per thread in a thread-local slot; taking it moves the text out and empties the
 * slot.
 */
#include "shell/app/call_failure.h"

#include <utility>

namespace NorvShell {
namespace {

std::u16string& current() {
    thread_local std::u16string text;
    return text;
}

}  // namespace

void SetCallFailure(std::u16string text) {
    current() = std::move(text);
}

std::u16string TakeCallFailure() {
    return std::exchange(current(), std::u16string());
}

}  // namespace NorvShell
