/*
 * Puts cairo PDF and recording surfaces behind ordinary DCs, so the same drawing code can print or
 * be recorded. Both creators check their sizes, make a surface and hand it to surface_dc, which
 * swaps it in for a memory DC's bitmap. Printing ends each page with EndPage and the file with
 * EndDoc. Closing a recording DC moves its surface into a metafile, which PlayMetafile can replay
 * until DeleteMetafile frees it.
 */
#include "platform/gdi/surfaces.h"

#include <cairo-pdf.h>

#include <cmath>

namespace gdi {

// Owns one reference to the recording, dropped by the destructor, so it is passed by pointer and
// not copied.
struct metafile_object {
    cairo_surface_t* recording = nullptr;
    int width = 0, height = 0;
    ~metafile_object() {
        if (recording) cairo_surface_destroy(recording);
    }
};

namespace {

HDC surface_dc(dc_type type, cairo_surface_t* target, int width, int height, int dpi, double mm_w,
               double mm_h) {
    HDC dc = CreateCompatibleDC(nullptr);
    // Not a memory DC: no bitmap, the surface instead.
    dc->bitmap = nullptr;
    dc->type = type;
    dc->target = target;
    dc->width = width;
    dc->height = height;
    dc->dpi = dpi;
    dc->mm_width = mm_w;
    dc->mm_height = mm_h;
    dc->reset_context();
    return dc;
}

}  // namespace

HDC CreatePrinterDC(const std::string& path, double width_mm, double height_mm, int dpi) {
    if (width_mm <= 0 || height_mm <= 0 || dpi <= 0 || width_mm > 5000 || height_mm > 5000)
        return nullptr;
    double pt_w = width_mm / 25.4 * 72, pt_h = height_mm / 25.4 * 72;
    cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), pt_w, pt_h);
    // Cairo reports failure through the status of the surface it returns, not through null, and
    // that surface must still be destroyed.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    // Device pixels at dpi onto PDF points.
    cairo_surface_set_device_scale(s, 72.0 / dpi, 72.0 / dpi);
    int w = static_cast<int>(std::lround(width_mm / 25.4 * dpi));
    int h = static_cast<int>(std::lround(height_mm / 25.4 * dpi));
    return surface_dc(dc_type::printer, s, w, h, dpi, width_mm, height_mm);
}

int StartDoc(HDC hdc) {
    return hdc && hdc->type == dc_type::printer ? 1 : 0;
}
int StartPage(HDC hdc) {
    return hdc && hdc->type == dc_type::printer ? 1 : 0;
}

int EndPage(HDC hdc) {
    if (!hdc || hdc->type != dc_type::printer) return 0;
    cairo_show_page(hdc->context());
    return 1;
}

int EndDoc(HDC hdc) {
    if (!hdc || hdc->type != dc_type::printer) return 0;
    hdc->reset_context();
    // Finishing writes out the rest of the PDF, so the status is read only afterwards.
    cairo_surface_finish(hdc->target);
    return cairo_surface_status(hdc->target) == CAIRO_STATUS_SUCCESS ? 1 : 0;
}

HDC CreateMetafileDC(int width, int height, int dpi) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767 || dpi <= 0 || dpi > 2400)
        return nullptr;
    cairo_rectangle_t extents{0, 0, static_cast<double>(width), static_cast<double>(height)};
    cairo_surface_t* s = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    return surface_dc(dc_type::metafile, s, width, height, dpi, 0, 0);
}

metafile_object* CloseMetafileDC(HDC hdc) {
    if (!hdc || hdc->type != dc_type::metafile) return nullptr;
    auto* mf = new metafile_object;
    hdc->reset_context();
    // The extra reference keeps the recording alive when the DC is deleted below; hdc is invalid
    // after this call.
    mf->recording = cairo_surface_reference(hdc->target);
    mf->width = hdc->width;
    mf->height = hdc->height;
    DeleteDC(hdc);
    return mf;
}

BOOL PlayMetafile(HDC hdc, const metafile_object* mf, const RECT* rect) {
    if (!hdc || !mf || !rect) return FALSE;
    double x1 = hdc->dev_x(rect->left), y1 = hdc->dev_y(rect->top);
    double x2 = hdc->dev_x(rect->right), y2 = hdc->dev_y(rect->bottom);
    if (x1 == x2 || y1 == y2) return TRUE;
    cairo_t* cr = hdc->context();
    cairo_save(cr);
    cairo_translate(cr, x1, y1);
    // A rectangle whose mapped corners are reversed gives a negative scale and plays mirrored. The
    // sizes are never zero, as CreateMetafileDC refuses them.
    cairo_scale(cr, (x2 - x1) / mf->width, (y2 - y1) / mf->height);
    cairo_rectangle(cr, 0, 0, mf->width, mf->height);
    cairo_clip(cr);
    cairo_set_source_surface(cr, mf->recording, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    return TRUE;
}

void DeleteMetafile(metafile_object* mf) {
    delete mf;
}

}  // namespace gdi
