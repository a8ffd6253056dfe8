// Fuzz target: the input is one byte that picks the work, then a map
// database (the block "map" of a city file).  The project is opened from it
// and then drawn near the origin with pseudo-3D (byte 0), drawn whole with
// anti-aliasing (1) or hit-tested (2); damaged content may make the open
// fail or the drawing report an error, but must not crash, hang or allocate
// without bound.  One piece of work a run keeps the runs short: libFuzzer's
// bookkeeping grows with the code a run touches, and drawing everything in
// every run cost two thirds of the time in it.
#include <unistd.h>

#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_works.h"
#include "map/project/base_layer.h"
#include "map/project/map_project_impl.h"
#include "map/screen/screen.h"

// Caches that the font and drawing libraries keep for the life of the
// process (as in scripts/lsan.supp, which the fuzz runner does not pass).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libfreetype.so\nleak:libcairo.so\nleak:libpixman-1.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        VLMapProjectImpl::SetErrorReporter([](const std::u16string&, const std::u16string&) {});
        ScreenDevice d;
        d.width_px = 64, d.height_px = 48, d.width_mm = 17, d.height_mm = 12.7;
        SetDesktopDevice(d);
        return true;
    }();
    (void)quiet;
    if (size < 1) return 0;
    int work = norv_fuzz::work_of(data, norv_fuzz::kMapProjectWorks);
    int fd = norv_fuzz::memory_file(data + 1, size - 1);
    if (fd < 0) return 0;
    // One drawing surface for every run; each run starts from its saved state.
    static HDC dc = [] {
        HDC d = CreateCompatibleDC(nullptr);
        SelectObject(d, CreateCompatibleBitmap(nullptr, 64, 48));
        SaveDC(d);
        return d;
    }();
    {
        VLMapProjectImpl project;
        if (project.OpenHandle(fd, 0) == 0) {
            RECT page{0, 0, 64, 48};
            TScreen screen(&project, 64 / 17.0, page, project.GetStartScale());
            screen.SetDrawingDC(dc);
            if (work == 2) {
                screen.SetVisibleRect(project.GetExtent());
                screen.PrepareClipping();
                HitResult hits[8];
                for (GeoPoint p : {GeoPoint{0, 0}, project.GetExtent().MinCorner()}) {
                    project.HitTest(&screen, p, 5, hits, 8, false, false);
                    project.HitTest(&screen, p, 5, hits, 8, true, true);
                }
            } else {
                screen.SetVisibleRect(work ? project.GetExtent()
                                           : GeoRect(-2000, -2000, 2000, 2000));
                project.SetAntiAliasing(work == 1);
                for (IVLMapLayer* l : project.Layers()) l->SetPseudo3D(work == 0, true);
                screen.PrepareClipping();
                project.Draw(&screen, 0, kDrawScreen, nullptr);
            }
        }
    }
    RestoreDC(dc, -1);
    SaveDC(dc);
    ::close(fd);
    return 0;
}
