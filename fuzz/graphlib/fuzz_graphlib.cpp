// The style library stream from a city file: loaded, every style written
// back, and a few styles drawn in each mode.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/system_caches.h"
#include "map/style/graph_library.h"
#include "platform/gdi/recorder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initialiser runs once per process, on the first input, so the reporter is already
    // cleared before the first Load.
    static bool quiet = [] {
        GraphLibrary::SetErrorReporter(nullptr);
        return true;
    }();
    (void)quiet;
    GraphLibrary lib;
    lib.Load(data, size);
    std::vector<uint8_t> out;
    for (int k = 0; k < 4; ++k)
        for (const auto& [id, obj] : lib.Objects(k))
            if (obj) obj->Write(out);
    HDC dc = gdi::CreateRecordingDC(48, 48);
    POINT pts[3] = {{4, 4}, {30, 10}, {40, 40}};
    INT counts[1] = {3};
    int drawn = 0;
    for (int mode = 0; mode < 3; ++mode) {
        lib.SetMode(mode);
        for (int k = 0; k < 4; ++k)
            for (const auto& [id, obj] : lib.Objects(k)) {
                // The limit of 24 is shared by all modes and kinds, and null objects do not count
                // towards it. With 10 styles, modes 0 and 1 draw all 10 and mode 2 only the first
                // 4.
                if (!obj || ++drawn > 24) continue;
                switch (k) {
                    case 0:
                        lib.DrawSymbols(dc, pts, 3, id, mode == 1, 1);
                        break;
                    case 1:
                        lib.DrawPolyline(dc, pts, 3, id, mode == 2);
                        break;
                    case 2:
                        lib.FillArea(dc, pts, counts, 1, id, mode == 1);
                        break;
                    case 3:
                        // The last argument is 0, 5 and 10 for modes 0, 1 and 2.
                        lib.DrawText(dc, pts, 3, "ab|c", id, false, mode * 5 % 13);
                        break;
                }
            }
    }
    // This call is given dc, so it has to come before DeleteDC; lib itself lives until the return.
    lib.ResetGdi(dc);
    DeleteDC(dc);
    return 0;
}
