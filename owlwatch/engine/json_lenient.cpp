#include "json_lenient.h"

#include <cmath>
#include <limits>

#include "str_utils.h"

std::optional<TJson> JsonParseObject(std::string_view text) {
  try {
    TJson j = TJson::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (!j.is_object()) return std::nullopt;
    return j;
  } catch (...) {
    return std::nullopt;
  }
}

const TJson* JFind(const TJson& v, std::string_view key) {
  if (!v.is_object()) return nullptr;
  const auto it = v.find(std::string(key));
  return it == v.end() ? nullptr : &*it;
}

std::string JText(const TJson* v) {
  if (!v) return {};
  try {
    switch (v->type()) {
      case TJson::value_t::string: return v->get_ref<const std::string&>();
      case TJson::value_t::null:
      case TJson::value_t::discarded: return {};
      case TJson::value_t::boolean: return v->get<bool>() ? "true" : "false";
      case TJson::value_t::number_integer: return std::to_string(v->get<int64_t>());
      case TJson::value_t::number_unsigned: return std::to_string(v->get<uint64_t>());
      default: return v->dump(-1, ' ', false, TJson::error_handler_t::replace);
    }
  } catch (...) {
    return {};
  }
}

int64_t JInt(const TJson* v) {
  if (!v) return 0;
  switch (v->type()) {
    case TJson::value_t::number_integer: return v->get<int64_t>();
    case TJson::value_t::number_unsigned: {
      const uint64_t u = v->get<uint64_t>();
      return u > uint64_t(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max() : int64_t(u);
    }
    case TJson::value_t::number_float: {
      const double d = v->get<double>();
      if (std::isnan(d)) return 0;
      if (d >= 9.2e18) return std::numeric_limits<int64_t>::max();
      if (d <= -9.2e18) return std::numeric_limits<int64_t>::min();
      return int64_t(d);
    }
    case TJson::value_t::string: return fStrToInt64Lead(v->get_ref<const std::string&>());
    case TJson::value_t::boolean: return v->get<bool>() ? 1 : 0;
    default: return 0;
  }
}

uint64_t JUInt(const TJson* v) {
  if (!v) return 0;
  if (v->is_number_unsigned()) return v->get<uint64_t>();
  if (v->is_string()) {
    // Counters beyond the signed range still read in full.
    const std::string& s = v->get_ref<const std::string&>();
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i < s.size() && s[i] == '+') ++i;
    uint64_t r = 0;
    bool any = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      any = true;
      const uint64_t digit = uint64_t(s[i] - '0');
      if (r > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::numeric_limits<uint64_t>::max();
      r = r * 10 + digit;
    }
    return any ? r : 0;
  }
  const int64_t x = JInt(v);
  return x < 0 ? 0 : uint64_t(x);
}
