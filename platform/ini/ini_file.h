// INI text with the rules of the Windows profile reader: section and key names match
// without regard to case (Latin and Cyrillic), names and values are trimmed, a value in
// matching quotes loses them, the first of two equal keys wins, lines without "=" are
// ignored. The file is read once into an index. Files are Windows-1251 on disk and
// UTF-8 in memory; saving writes CP1251 with CRLF to a temporary file in the same
// folder and renames it over the old one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plat {

// Case-folded form of a name (ASCII and Cyrillic letters to lower case), trimmed.
std::string ini_fold(std::string_view name);

// A value as it is written after "key=": as it stands, or in double quotes when the reader
// would not give it back as it stands (edge blanks, a pair of matching quotes around it).
std::string ini_value_text(std::string_view value);

// Integer text as the Windows settings reader takes it: optional sign, decimal digits,
// or hexadecimal after "$" or "0x"; anything else (or a value out of range) is empty.
std::optional<int64_t> parse_int_text(std::string_view text);

class IniFile {
 public:
  IniFile() = default;

  // A missing file gives an empty INI and true; a file that cannot be read (a folder, a
  // pipe, a device, a link to nothing, no right to read) gives false (with err filled)
  // and an empty INI. Reading never blocks.
  bool load(const std::filesystem::path& path, std::string* err = nullptr);
  void parse(std::string_view cp1251_bytes);
  void parse_utf8(std::string_view utf8_text);

  bool has_section(std::string_view section) const;
  bool has_key(std::string_view section, std::string_view key) const;
  std::vector<std::string> sections() const;
  // Key names of a section in file order (first spelling); empty for a missing section.
  std::vector<std::string> keys(std::string_view section) const;
  std::size_t key_count(std::string_view section) const;
  std::vector<std::pair<std::string, std::string>> values(std::string_view section) const;

  std::string read_string(std::string_view section, std::string_view key,
                          std::string_view def = {}) const;
  // A value that is not an integer, or out of the 32-bit range, gives def.
  int32_t read_int(std::string_view section, std::string_view key, int32_t def) const;
  int64_t read_int64(std::string_view section, std::string_view key, int64_t def) const;
  // True for any integer other than 0; a non-integer value gives def.
  bool read_bool(std::string_view section, std::string_view key, bool def) const;

  void write_string(std::string_view section, std::string_view key, std::string_view value);
  void write_int(std::string_view section, std::string_view key, int64_t value);
  void write_bool(std::string_view section, std::string_view key, bool value);
  void erase_section(std::string_view section);
  void delete_key(std::string_view section, std::string_view key);
  void clear();

  // The whole file as CP1251 bytes with CRLF line ends.
  std::string to_bytes() const;
  // Atomic save (temporary file + rename); mode is applied to the new file.
  bool save(const std::filesystem::path& path, unsigned mode = 0644, std::string* err = nullptr) const;

 private:
  struct Entry {
    std::string key;    // as first written
    std::string value;
    bool alive = true;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
    std::unordered_map<std::string, std::size_t> index;  // folded key -> entry
    bool alive = true;
  };
  Section* find_section(std::string_view name);
  const Section* find_section(std::string_view name) const;
  Section& get_or_add_section(std::string_view name);
  const std::string* find_value(std::string_view section, std::string_view key) const;

  std::vector<Section> sections_;
  std::unordered_map<std::string, std::size_t> section_index_;
};

// Writes bytes to path through a temporary file in the same folder and rename().
bool write_file_atomic(const std::filesystem::path& path, std::string_view bytes, unsigned mode,
                       std::string* err = nullptr);

// Reads a whole regular file; false (err says why, bytes empty) when it cannot be
// opened or read, or when the path names a folder, a device or a pipe.
bool read_file(const std::filesystem::path& path, std::string& bytes, std::string* err = nullptr);

}  // namespace plat
