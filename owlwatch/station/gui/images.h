// The station's pictures, drawn at start: the tree images (indices fixed by the tree's
// rules), the built-in plate pictures of the node kinds and of groups, and the tool
// bar's glyphs.
#pragma once

#include <wx/bitmap.h>
#include <wx/imaglist.h>

#include <string>

// Images 0..21 of the tree (16 x 16); the caller owns the list.
wxImageList* MakeTreeImages();
// A built-in plate picture by resource name ("DEV_ON", "1U_ON", "2U_ON", "UPS_ON",
// "TP_ON", "REG_DEF", "ANON_ON", "HOUSE"); 28 x 28 ("REG_DEF" 24 x 24, "HOUSE" 30 x 30).
const wxBitmap& PlatePicture(const std::string& name);
// Tool bar glyphs (16 x 16).
enum class ToolGlyph { MapEdit, ShowLabel, ExpandMap, Background, BackgroundSet, Scale, ClearLog, LinkOn, LinkOff };
wxBitmap ToolBitmap(ToolGlyph g);
