/*
 * Filters outgoing addresses and passes the accepted ones to a single process-wide opener, which a
 * mutex guards. The filter runs first, so a refused address never reaches the opener.
 */
#include "ui/html/external_link.h"

#include <mutex>

#include "util/text.h"

namespace NorvUtil {

namespace {

std::mutex g_mutex;
ExternalLinkOpener g_opener;

constexpr std::size_t kMaxLength = 2048;

// The prefix must be lower case, since only the characters of text are folded.
bool starts_with_ci(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (unicore::to_lower_char(text[i]) != prefix[i]) return false;
    return true;
}

}  // namespace

ExternalLinkOpener SetExternalLinkOpener(ExternalLinkOpener opener) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // After the swap the parameter holds the previous opener, which becomes the result.
    std::swap(g_opener, opener);
    return opener;
}

bool IsAllowedExternalLink(std::u16string_view url) {
    if (url.empty() || url.size() > kMaxLength) return false;
    for (char16_t c : url)
        if (c <= 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return false;
    for (std::u16string_view scheme :
         {std::u16string_view(u"http://"), std::u16string_view(u"https://")}) {
        if (starts_with_ci(url, scheme)) {
            std::u16string_view rest = url.substr(scheme.size());
            // A host must follow.
            return !rest.empty() && rest[0] != u'/' && rest[0] != u'?' && rest[0] != u'#';
        }
    }
    // The prefix is 7 units long, so a bare "mailto:" fails.
    if (starts_with_ci(url, u"mailto:")) return url.size() > 7;
    return false;
}

bool OpenExternalLink(const std::u16string& url) {
    if (!IsAllowedExternalLink(url)) return false;
    ExternalLinkOpener opener;
    {
        // Copied under the lock but called after it, so an opener may call SetExternalLinkOpener
        // without deadlocking.
        std::lock_guard<std::mutex> lock(g_mutex);
        opener = g_opener;
    }
    if (!opener) return false;
    opener(url);
    return true;
}

}  // namespace NorvUtil
