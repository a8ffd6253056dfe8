// The program's dates (OLE dates), against which city files are tested.
#pragma once

#include "platform/com/date.h"

namespace NorvShell {

constexpr DATE kProgramIssueDate = 39570.0;    // 2 May 2008
constexpr DATE kMinBaseDate = 38687.0;         // 1 December 2005: the oldest accepted issue date
constexpr DATE kMinBaseVersionDate = 39084.0;  // 2 January 2007: the oldest accepted format

}  // namespace NorvShell
