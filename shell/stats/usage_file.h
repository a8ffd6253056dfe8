// The XML usage file "bd_usage_new_<N>.xml": how often each city (and issue)
// was started, for how many minutes it was used, and on which dates it was
// first and last run.  UTF-8 without a declaration:
//
//   <stat_bd_usage>
//       <bd_usage>
//           <city_name>Name</city_name>
//           <stat_data issue_date="2009.3.15" run_count="3" activity="12"
//                      first_run="2009.4.1" last_run="2009.5.2" />
//       </bd_usage>
//   </stat_bd_usage>
//
// Attributes are appended in the order in which they are first set.
#pragma once

#include <cstddef>
#include <string>

namespace NorvShell {

struct UsageUpdate {
    std::string city_name;     // UTF-8
    std::string issue_date;    // date text
    int pending_runs = 0;      // added to run_count when not 0
    int activity_minutes = 0;  // added to activity when not 0
    std::string start_date;    // date text of this run
};

// Usage files larger than this are passed over (left as they are): one
// city's record is about 200 bytes.
constexpr std::size_t kMaxUsageFileSize = 8u << 20;

// Applies the update to the text of a usage file and gives the new text.
// False when the text is not empty and is not a sound XML document (it may
// hold every other city's data, so it must stay as it is), and when the new
// text would not read back.
bool UpdateUsageDocument(const std::string& text, const UsageUpdate& update, std::string* out);

}  // namespace NorvShell
