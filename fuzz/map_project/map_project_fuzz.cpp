// Fuzz target: the input is a map database (the block "map" of a city
// file).  The project is opened from it, drawn at two scales with and
// without anti-aliasing and pseudo-3D, and hit-tested; damaged content may
// make the open fail or the drawing report an error, but must not crash,
// hang or allocate without bound.
#include <unistd.h>

#include <cstdint>

#include "fuzz/fuzz_input.h"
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
    int fd = norv_fuzz::memory_file(data, size);
    if (fd < 0) return 0;
    {
        VLMapProjectImpl project;
        if (project.OpenHandle(fd, 0) == 0) {
            HDC dc = CreateCompatibleDC(nullptr);
            HBITMAP bm = CreateCompatibleBitmap(nullptr, 64, 48);
            HGDIOBJ old = SelectObject(dc, bm);
            RECT page{0, 0, 64, 48};
            TScreen screen(&project, 64 / 17.0, page, project.GetStartScale());
            screen.SetDrawingDC(dc);
            for (int pass = 0; pass < 2; ++pass) {
                screen.SetVisibleRect(pass ? project.GetExtent()
                                           : GeoRect(-2000, -2000, 2000, 2000));
                project.SetAntiAliasing(pass == 1);
                for (IVLMapLayer* l : project.Layers()) l->SetPseudo3D(pass == 0, true);
                screen.PrepareClipping();
                project.Draw(&screen, 0, kDrawScreen, nullptr);
                HitResult hits[8];
                project.HitTest(&screen, {0, 0}, 5, hits, 8, false, false);
            }
            SelectObject(dc, old);
            DeleteObject(bm);
            DeleteDC(dc);
        }
    }
    ::close(fd);
    return 0;
}
