// Where the hives live and how they are read and changed by several
// processes at once.
//
// Each hive is one file in the registry folder: "user.hive" (the current
// user) and "machine.hive" beside it.  The folder is $NORV_REGISTRY_DIR when
// set and absolute, else $XDG_CONFIG_HOME/norv, else $HOME/.config/norv.
// A change takes the hive's lock file ("<hive>.lock", flock), reads the hive
// afresh (a damaged hive: what can be read of it), changes it, writes a temporary file in the same folder and renames
// it over the hive: a reader never sees a torn file, and two writers never
// lose each other's changes.  Readers take no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/registry/hive.h"

namespace platform::registry {

constexpr const char* kRegistryFolderVariable = "NORV_REGISTRY_DIR";

enum class hive_id { user, machine };

// The folder of the hive files (not created); empty when no folder can be
// found (no usable variable and no home folder).
std::string hive_folder();
std::string hive_file_path(hive_id hive);

// The hive as it is on disk now, read-only; parsed once per change of the
// file.  A missing hive is empty; a damaged one reads as what could be read
// of it (and is set aside on the next change, each damaged file kept as
// "<hive>.damaged", "<hive>.damaged.2", ...).  Null only when the file exists
// but cannot be read; *error then holds the result code.
std::shared_ptr<const key> read_hive_snapshot(hive_id hive, std::int32_t* error);

// How often this process has parsed a hive file, and written one.
std::uint64_t hive_parse_count();
std::uint64_t hive_write_count();

// Runs change on the current hive under the lock.  When change returns 0 and
// sets changed, the new hive is written.  Returns change's result, or
// ERROR_CANTWRITE / ERROR_ACCESS_DENIED when the hive cannot be locked or
// written (nothing is then changed).
std::int32_t update_hive(hive_id hive,
                         const std::function<std::int32_t(key& root, bool& changed)>& change);

}  // namespace platform::registry
