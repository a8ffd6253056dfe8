// The calls of the root object between two processes of the same user: a
// later start of the program asks the running instance over the hand-off
// socket (platform/shell/handoff_socket.h), one request frame and one reply
// frame at a time.
//
// Request: u8 kind, then its fields.  Reply: i32 HRESULT, then the fields of
// the kind when the result is S_OK (a reference or a value also for S_FALSE:
// none).  Integers little-endian; a text is a u32 count of UTF-16 units and
// the units; a date or double is 8 bytes of IEEE 754; a value is u8 tag (0
// empty, 1 null, 2 text, 3 32-bit integer, 4 boolean byte, 5 double, 6
// date) and its field (a boolean byte is 0 or 1).  A frame with anything left over, cut short, of an
// unknown kind or tag, or with more than kMaxArguments arguments is
// malformed: the connection is closed.
//
//   1 hello u32 version          -> u32 version
//   2 issue date                 -> date
//   3 minimum base date          -> date
//   4 process id                 -> i32
//   5 collection iterator        -> u32 iterator
//   6 next of u32 iterator       -> reference (S_OK) or nothing (S_FALSE)
//   7 release of u32 iterator    -> nothing
//   8 find base, text key        -> reference (S_OK) or nothing (S_FALSE)
//   9 execute command line, u32 count, that many values -> value (S_OK,
//     S_FALSE), or the text of why it failed (a failure)
//   reference: text name, text full name, text full path, date issue date
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/hresult.h"
#include "platform/com/variant_t.h"

namespace NorvShell::wire {

constexpr std::uint32_t kProtocolVersion = 2;
constexpr std::size_t kMaxArguments = 4096;

enum class kind : std::uint8_t {
    hello = 1,
    issue_date = 2,
    min_base_date = 3,
    process_id = 4,
    base_iterator = 5,
    iterator_next = 6,
    iterator_release = 7,
    find_base = 8,
    execute_command_line = 9,
};

struct reference_info {
    std::u16string name, full_name, full_path;
    double issue_date = 0;
};

struct request {
    kind k = kind::hello;
    std::uint32_t number = 0;  // the version (hello) or the iterator
    std::u16string key;        // find base
    std::vector<_variant_t> arguments;
    // execute command line: the start-up notification id of the start's
    // launch (its DESKTOP_STARTUP_ID), empty when none.
    std::u16string startup_id;
};

struct reply {
    HRESULT hr = E_FAIL;
    double date = 0;
    std::int32_t number = 0;  // process id, version, iterator
    bool has_reference = false;
    reference_info reference;
    _variant_t value;
    std::u16string failure;  // execute command line: why it failed
};

// False when a value cannot travel (arrays, interfaces, types without a
// text form); the request or reply is then not made.
bool encode_request(const request& r, std::string& out);
bool decode_request(std::string_view bytes, request& out);
bool encode_reply(kind k, const reply& r, std::string& out);
bool decode_reply(kind k, std::string_view bytes, reply& out);

}  // namespace NorvShell::wire
