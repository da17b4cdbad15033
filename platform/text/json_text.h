// Text put inside a JSON string: quotes, backslashes and control characters escaped.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// The escaped content of a JSON string (without the quotes). Bytes from 0x80 up pass
// unchanged, so it works on UTF-8 and on 8-bit text alike. With url_specials set, "&",
// "+" and ";" are written as \u0026, \u002B and \u003B too, so the text cannot split
// the query of a URL that carries the JSON.
std::string json_string_content(std::string_view text, bool url_specials = false);

}  // namespace plat
