// What a peer of the hand-off socket sends: any frame either decodes to a
// request that encodes back to the same bytes, or is refused; replies of
// every kind are read without harm.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/app/remote_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace wire = NorvShell::wire;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    wire::request r;
    if (wire::decode_request(bytes, r)) {
        std::string again;
        if (!wire::encode_request(r, again) || again != bytes) std::abort();
    }
    for (int k = 1; k <= 9; ++k) {
        wire::reply rep;
        if (wire::decode_reply(static_cast<wire::kind>(k), bytes, rep)) {
            std::string again;
            if (!wire::encode_reply(static_cast<wire::kind>(k), rep, again)) std::abort();
        }
    }
    return 0;
}
