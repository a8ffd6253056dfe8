/*
 * Answers questions about the system through the platform layer and prepares folders, files and
 * messages. A temporary file takes the longest route: temp_folder finds and creates the folder,
 * temp_file_name draws numbers until an exclusive creation succeeds, and new_temp_file chains the
 * two. Folder lookups report failure with an empty text, whereas the temporary helpers throw.
 */
#include "util/environment.h"

#include <cerrno>
#include <stdexcept>

#include "platform/shell/crt_random.h"
#include "platform/shell/message_box.h"
#include "platform/shell/special_folders.h"
#include "platform/shell/system_info.h"
#include "platform/shell/temp_files.h"
#include "util/path.h"
#include "util/resource_string.h"
#include "util/text.h"
#include "util/utf8.h"

namespace unicore {
namespace {

bool ends_with_separator(const std::u16string& s) {
    return !s.empty() && (s.back() == u'/' || s.back() == u'\\');
}

// Multiplies and divides with rounding to the nearest integer, halves away
// from zero, as the system's MulDiv does (non-negative operands here).
int mul_div(int a, int b, int c) {
    // The product is widened first because a factor such as 999999 can push it past int. Adding c
    // before dividing by 2c does the rounding: 1 * 3 / 2 becomes (6 + 2) / 4 = 2.
    long long product = static_cast<long long>(a) * b;
    return static_cast<int>((2 * product + c) / (2LL * c));
}

std::u16string six_digits(int n) {
    std::u16string digits = decimal_text(n);
    if (digits.size() < 6) digits.insert(0, 6 - digits.size(), u'0');
    return digits;
}

}  // namespace

bool is_win9x() {
    return platform::system_version().platform_id == platform::VER_PLATFORM_WIN32_WINDOWS;
}

bool is_winnt() {
    return platform::system_version().platform_id == platform::VER_PLATFORM_WIN32_NT;
}

bool is_win2000_or_later() {
    return is_winnt() && platform::system_version().major > 4;
}

bool is_user_admin() {
    return is_win9x() || platform::user_is_admin();
}

std::u16string special_folder_path(int csidl, const std::u16string& sub_path) {
    std::string folder = platform::special_folder(csidl);
    if (folder.empty()) return {};
    std::u16string path = from_utf8(folder);
    // Without this exit an empty folder would gain a '/' below and place sub_path at the root of
    // the file system.
    if (path.empty()) return {};
    if (!ends_with_separator(path)) path += u'/';
    return path + sub_path;
}

std::u16string common_app_data_path(const std::u16string& sub_path) {
    return special_folder_path(platform::CSIDL_COMMON_APPDATA, u"Velmap/" + sub_path);
}

std::u16string temp_folder() {
    int error = 0;
    std::string base = platform::private_temp_folder(&error);
    std::u16string folder = from_utf8(base);
    if (folder.empty()) {
        // no_check keeps the building of the error from refusing the folder's own name; EINVAL
        // stands in when no error code was reported.
        fs::path attempted(from_utf8(platform::private_temp_folder_name()), fs::no_check);
        throw fs::filesystem_error("unicore::temp_folder", attempted, error ? error : EINVAL);
    }
    folder += u"NorvTemp";
    ensure_directory(folder);
    return folder;
}

std::u16string temp_file_name(const std::u16string& folder, const std::u16string& extension) {
    std::u16string prefix = folder;
    if (!ends_with_separator(prefix)) prefix += u'/';
    prefix += u"gt";
    platform::crt_srand(platform::tick_count());
    for (int attempt = 0; attempt < 64; ++attempt) {
        // Scales a draw from 0..CRT_RAND_MAX to 0..999999, both ends included, so the number fits
        // six digits.
        int number = mul_div(platform::crt_rand(), 999999, platform::CRT_RAND_MAX);
        // The caller's separators stay in the returned name; os_path changes them only for the
        // system call.
        std::u16string name = prefix + six_digits(number) + u"." + extension;
        // A taken name (or anything else in the way) fails the exclusive
        // creation, and the next attempt draws a new number.
        if (platform::create_new_file(fs::os_path(name))) return name;
    }
    throw std::runtime_error("can't generete temporary file");
}

std::u16string new_temp_file(const std::u16string& extension) {
    return temp_file_name(temp_folder(), extension);
}

void show_error_box(std::uint32_t string_id, const char16_t* detail) {
    static const std::string caption = to_utf8(u"Веллоран");
    std::u16string text = load_resource_string(string_id);
    if (detail) {
        text += u"\n\n";
        text += detail;
    }
    platform::message_box(caption, to_utf8(text),
                          platform::MB_ICONEXCLAMATION | platform::MB_TASKMODAL);
}

}  // namespace unicore
