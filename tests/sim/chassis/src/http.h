// HTTP/1.1 request parsing, query and form decoding, and the small text helpers the
// simulator's answers need. Internal to the simulator library.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace chassis_sim::http {

struct Request {
  std::string method;
  std::string target;
  int minor = 1;  // HTTP/1.<minor>
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  bool keep_alive = true;
  bool expect_continue = false;
  std::size_t content_length = 0;

  const std::string* header(std::string_view lower_name) const;
};

enum class ParseState { NeedMore, Ready, Error };

struct ParseResult {
  ParseState state = ParseState::NeedMore;
  std::size_t head_len = 0;  // bytes of the request line and headers, blank line included
  int error_status = 0;      // 400, 413, 414, 431, 501 with ParseState::Error
  std::size_t target_len = 0;
};

// Looks at the start of buf for one request head. Ready: req holds everything but the
// body, and content_length says how many body bytes follow the head.
ParseResult parse_head(std::string_view buf, Request& req, std::size_t max_target, std::size_t max_body);

// %XX decoding; '+' becomes a blank when plus_is_space. A '%' not followed by two hex
// digits stays as it is.
std::string percent_decode(std::string_view s, bool plus_is_space);

// The value of a field of a query or form text ("a=1&json=...;b=2"), fields separated by
// '&' or ';', percent-decoded with '+' as blank. False when the field is missing.
bool form_field(std::string_view form, std::string_view name, std::string& value);

bool valid_utf8(std::string_view s);

// Appends s as the content of a JSON string (quotes not included).
void json_escape(std::string& out, std::string_view s);
// Appends bytes as a JSON string content, each byte as the character of that code (0..255).
void json_escape_bytes(std::string& out, std::string_view bytes);

// Replaces the value of every "password" member in a JSON-like text by "***".
std::string mask_password(std::string_view text);

const char* reason(int status);

}  // namespace chassis_sim::http
