// Leak reports of the caches that fontconfig, FreeType and cairo keep for
// the life of the process (the same list as scripts/lsan.supp), compiled
// into the drawing fuzz targets, which the fuzz runner starts without it.
#pragma once

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libfreetype.so\nleak:libcairo.so\nleak:libpixman-1.so\n";
}
