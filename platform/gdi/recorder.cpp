/*
 * Builds a memory DC with a bitmap of its own and a recorder, and turns drawing calls into log
 * entries. A drawing function passes its arguments to record_call, which adds the DC's current
 * state and appends the entry to the list that RecordedCalls exposes. A null DC, or one without a
 * recorder, logs nothing and reads as an empty list.
 */
#include "platform/gdi/recorder.h"

#include "platform/gdi/gdi_objects.h"

namespace gdi {

HDC CreateRecordingDC(int width, int height) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(nullptr, width, height);
    if (!bm) {
        DeleteDC(dc);
        return nullptr;
    }
    SelectObject(dc, bm);
    RECT r{0, 0, width, height};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The DC owns its bitmap from here on: it is deleted with the DC.
    dc->default_bitmap->selected_in = nullptr;
    delete dc->default_bitmap;
    dc->default_bitmap = bm;
    // Attached after the white fill, so the log starts empty.
    dc->rec = std::make_shared<recorder>();
    return dc;
}

const std::vector<gdi_call>& RecordedCalls(HDC hdc) {
    static const std::vector<gdi_call> none;
    return hdc && hdc->rec ? hdc->rec->calls : none;
}

void ClearRecordedCalls(HDC hdc) {
    if (hdc && hdc->rec) hdc->rec->calls.clear();
}

void record_call(HDC hdc, const char* name, const POINT* points, int count,
                 const std::u16string& text, DWORD rop) {
    if (!hdc || !hdc->rec) return;
    gdi_call c;
    c.name = name;
    if (points && count > 0) c.points.assign(points, points + count);
    c.text = text;
    c.rop = rop;
    // Pen, brush and font are copied by value, so an entry keeps them after the objects change or
    // are deleted.
    const dc_state& s = hdc->s;
    if (s.pen) c.pen = s.pen->lp;
    if (s.brush) c.brush = s.brush->lb;
    if (s.font) c.font = s.font->lf;
    c.text_color = s.text_color;
    c.bk_color = s.bk_color;
    c.bk_mode = s.bk_mode;
    c.rop2 = s.rop2;
    c.fill_mode = s.fill_mode;
    c.map_mode = s.map_mode;
    c.text_align = s.text_align;
    hdc->rec->calls.push_back(std::move(c));
}

}  // namespace gdi
