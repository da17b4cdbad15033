// The map file: an INI text in Windows-1251 with CRLF line ends, written by SavingMap and
// read by LoadFile (a whole map into empty tables) and LoadFileADD (merged into the map
// on screen). The configuration collector imports the same file, so the sections, the
// keys and their order are fixed:
//   [AreaNodes]    Name[n], Survey[n]
//   [GroupNodes]   Selected, then Name[n], Top[n], Left[n], Parent[n], BG[n], Survey[n]
//   [DevNodes]     IP, PORT (not 1001), Name, NotShowName (set), Login, Pass, Type, Anchor,
//                  ConsolePath and ConsoleParams (NK_OTHER), Top, Left, StatLabelTop,
//                  StatLabelLeft, Parent, Survey, ICOPATH, ICOTRANS, MaskALR
//   [Labels]       DevID, SlotID, ParamID, Top, Left, BorderValue
//   [TPDat]        DevID, DatName[n][1..8]
//   [GroupConnect] Connection[p,q]=1
//   [DevConnect]   Connection[p,q]=kind seen from position p
// Positions n count from 1 in tree order; other sections refer to groups and nodes by
// these positions. The file holds device passwords: it is written with mode 0600,
// through a temporary file renamed over the old one.
//
// A bad entry (a parent that names nothing, an address that cannot be read, a kind
// outside 0..6, a number out of range) is skipped or given its default, with a debug
// line; reading never stops half way and never leaves the window disabled.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Fixed version text of the caption.
extern const std::string VERSION_TEXT;
// Path of the map on screen ("" before any).
extern std::string MAP_PATH;
// "3U-OVERWARDEN " + VERSION_TEXT [+ " - " + MAP_PATH] [+ "*" while MAP_MODIFIED].
std::string MainCaption();

// The map on screen as the file's text (UTF-8, CRLF).
std::string MapFileText();
// Writes the map to path; clears MAP_MODIFIED and sets MAP_PATH. False (with err, the
// old file untouched, MAP_MODIFIED kept) when the file cannot be written.
bool SavingMap(const std::filesystem::path& path, std::string* err = nullptr);

struct TMapLoadResult {
  bool ok = true;           // false: the file could not be read (err)
  std::string err;
  int areas = 0, groups = 0, nodes = 0;
  int skipped = 0;          // entries skipped as bad
};

// Builds the map from a file into empty tables. A missing file gives an empty map.
TMapLoadResult LoadFile(const std::filesystem::path& path);
// Merges a file into the map on screen.
TMapLoadResult LoadFileADD(const std::filesystem::path& path);
// The same on a text already read (CP1251 bytes).
TMapLoadResult LoadMapBytes(std::string_view bytes, bool merge, const std::string& path_text);
