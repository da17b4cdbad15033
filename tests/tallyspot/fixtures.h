// Journal files as the station writes them: CP1251, TAB between fields, CR LF line ends.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "text/cp1251.h"

namespace fixtures {

inline const std::string kAlarmTitle =
    "Время\tГруппа\tIP-адрес\tИмя узла\tПлата/Порт\tСостояние\tИмя аварии/Комментарий";
inline const std::string kActionTitle =
    "Пользователь\tВременной штамп\tГруппа\tIP-адрес\tИмя узла\tДействие";
inline const std::string kParamTitle =
    "Временной штамп\tГруппа\tIP-адрес\tИмя узла\tПлата/Порт\tПараметр\tЗначение\tЕд.измерения";
inline const std::string kStatTitle =
    "Временной штамп\tГруппа\tIP-адрес\tИмя узла\tПлата\tПараметр\tЗначение\tЕд.измерения";

// A fresh folder for one test, removed with the object.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tallyspot-test-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Lines given in UTF-8, written in CP1251; every line ends with CR LF unless last_eol is
// false, in which case the last line has no line end.
inline std::filesystem::path write_journal(const std::filesystem::path& path, const std::vector<std::string>& lines,
                                           bool last_eol = true) {
  std::string bytes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    bytes += plat::utf8_to_cp1251(lines[i]);
    if (last_eol || i + 1 < lines.size()) bytes += "\r\n";
  }
  write_bytes(path, bytes);
  return path;
}

}  // namespace fixtures
