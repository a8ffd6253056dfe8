// Metafile pictures from a city file: read, written back, and drawn the
// three ways into a small DC.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/system_caches.h"
#include "map/style/metafile.h"
#include "platform/gdi/recorder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMetafile m;
    NorvMap::byte_reader in(data, size);
    try {
        m.Read(in);
    } catch (const metafile_error&) {
    }
    std::vector<uint8_t> out(m.Size());
    if (m.Write(out.data()) != out.data() + out.size()) __builtin_trap();
    if (m.records.size() > 64) return 0;  // keep a run short
    // A fill repeats the picture across the area: a few repeats reach every
    // branch of it, many only cost time.
    m.step = static_cast<uint16_t>(m.step < 20 ? 20 : m.step);
    // One recording DC for every run: making its surfaces cost more than a
    // picture's drawing.  Each run starts from the same saved state and an
    // empty log, so a run never depends on the ones before it.
    static HDC dc = [] {
        HDC d = gdi::CreateRecordingDC(64, 64);
        SaveDC(d);
        return d;
    }();
    POINT line[3] = {{5, 5}, {40, 20}, {60, 60}};
    INT counts[1] = {3};
    m.DrawAlongLine(dc, line, 3, false, 0.5);
    m.DrawAtPoints(dc, line, 3, true, 0.5, 1);
    POINT area[3] = {{5, 5}, {30, 12}, {22, 30}};
    m.FillPattern(dc, area, counts, 1, false, 0.5);
    m.Bounds(0.5);
    RestoreDC(dc, -1);
    SaveDC(dc);
    gdi::ClearRecordedCalls(dc);
    return 0;
}
