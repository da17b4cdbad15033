// The fonts of the maps from the settings (FONTS: 0 the map font of plate and group
// names, 1 the label font of parameter and statistic labels, 2 the table font): what the
// maps draw with and what the map model measures with, so that a name centred under its
// plate is centred in the font it is drawn in. Main thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/font.h>

#include <string>

// The font of FONTS[index] at a size in points (-1: the font's own size). A font name
// the system does not know falls back to the system's face of that family.
wxFont MapFont(int index, int size = -1);
// Its text colour (system colours such as clWindowText give black).
wxColour MapFontColour(int index);
// Width in pixels of one line of text in FONTS[index] at size (-1: own size).
int MapTextWidth(const std::string& text, int index, int size = -1);

// One line of text in FONTS[index] drawn once into a bitmap and kept, since the maps draw
// hundreds of names and labels on every paint. Without bg the bitmap is transparent
// around the (antialiased) text; with bg it is a box of box_w x box_h in that colour with
// the text at its left, centred vertically.
const wxBitmap& TextBitmap(const std::string& text, int index, int size, const wxColour& fg,
                           const wxColour* bg = nullptr, int box_w = 0, int box_h = 0);
