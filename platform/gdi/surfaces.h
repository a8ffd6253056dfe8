// Device contexts over the other cairo surfaces: printer pages written as
// a PDF file, and metafiles recorded for replay.
//
// A printer DC has device pixels at its dpi on a page of the given size in
// millimetres (HORZSIZE, VERTSIZE); its pages are separated by
// StartPage/EndPage and the file is complete after EndDoc.  A metafile DC
// records every call on a cairo recording surface; closing it gives a
// metafile that can be played into any DC, scaled to a rectangle.
// Raster operations other than plain copy need pixels and are drawn as
// plain copies on both.
#pragma once

#include <string>

#include "platform/gdi/gdi.h"

namespace gdi {

struct metafile_object;

// A printer DC writing a PDF file; null when the file cannot be created.
HDC CreatePrinterDC(const std::string& pdf_path, double width_mm, double height_mm, int dpi = 300);
int StartDoc(HDC hdc);
int StartPage(HDC hdc);
int EndPage(HDC hdc);
int EndDoc(HDC hdc);

// A metafile DC of width x height device pixels at dpi (96 unless told;
// the sheet of a printer page is recorded at the printer's).
HDC CreateMetafileDC(int width, int height, int dpi = 96);
// Ends recording: deletes the DC and returns the metafile.
metafile_object* CloseMetafileDC(HDC hdc);
// Plays the metafile into a DC, its full size scaled to the rectangle
// (logical coordinates of the target).
BOOL PlayMetafile(HDC hdc, const metafile_object* mf, const RECT* rect);
void DeleteMetafile(metafile_object* mf);

}  // namespace gdi
