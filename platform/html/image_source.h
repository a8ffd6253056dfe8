// The only source of images a document may show: pictures looked up by the
// name a document gives (an img src or a CSS url()).  The engine fetches
// nothing else: no files, no network.
#pragma once

#include <memory>
#include <string>

#include "platform/image/picture.h"

namespace html {

class image_source {
public:
    virtual ~image_source() = default;
    // The picture named so (UTF-8, as written in the document), or null.
    virtual std::shared_ptr<const imaging::picture> find_image(const std::string& name) const = 0;
};

}  // namespace html
