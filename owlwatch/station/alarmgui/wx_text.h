// UTF-8 text of the models as wx text. Text from devices is UTF-8 by the time it gets
// here; should a broken byte slip through, it shows as a replacement character
// instead of blanking the whole text.
#pragma once

#include <wx/string.h>

#include <string>
#include <string_view>

#include "text/cp1251.h"

namespace alarmgui {

inline wxString ToWx(std::string_view s) {
  wxString w = wxString::FromUTF8(s.data(), s.size());
  if (w.empty() && !s.empty()) {
    std::string clean;
    for (std::size_t pos = 0; pos < s.size();) plat::utf8_append(clean, plat::utf8_next(s, pos));
    w = wxString::FromUTF8(clean.data(), clean.size());
  }
  return w;
}

}  // namespace alarmgui
