// What the banners need of their city window: the data file and the search
// that shows an advertiser in the directory.  The per-city context stands
// behind it.
#pragma once

#include <cstdint>
#include <string>

namespace NorvData {
class base_file;
}

namespace NorvUI {

class BannerHost {
public:
    virtual ~BannerHost() = default;
    // The open city data file; null when there is none.
    virtual NorvData::base_file* GetBaseFile() = 0;
    // Shows the organisation in the directory (the search of a banner or a
    // logo click); may throw, which the banner swallows.
    virtual void SearchWithCriteria(uint32_t org, bool open_article, const std::u16string& caption,
                                    const std::u16string& description) = 0;
};

}  // namespace NorvUI
