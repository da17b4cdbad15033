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

// ---------------------------------------------------------------------------------
// Answers with a streamed "result"
// ---------------------------------------------------------------------------------

namespace {

// Builds the answer's tree like the library's own parser, except for the members of the
// top-level "result" object, which become flat items.
class AnswerSax final : public nlohmann::json_sax<TJson> {
 public:
  explicit AnswerSax(TJsonAnswer& out) : out_(out) {}

  bool null() override { return scalar(TJson(nullptr), std::string()); }
  bool boolean(bool v) override { return scalar(TJson(v), v ? "true" : "false"); }
  bool number_integer(number_integer_t v) override { return scalar(TJson(v), std::to_string(v)); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(TJson(v), std::to_string(v)); }
  bool number_float(number_float_t v, const string_t& raw) override { return scalar(TJson(v), raw); }
  bool string(string_t& v) override {
    if (mode_ == Mode::Nested) {
      nested_value_prefix();
      append_quoted(nested_, v);
      return true;
    }
    return scalar_text(v);
  }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return start(true); }
  bool end_object() override { return end(true); }
  bool start_array(std::size_t) override { return start(false); }
  bool end_array() override { return end(false); }

  bool key(string_t& k) override {
    switch (mode_) {
      case Mode::Tree: key_ = k; break;
      case Mode::Members: break;  // member names are not used
      case Mode::Item: field_ = k; break;
      case Mode::Nested:
        if (comma_.back()) nested_ += ',';
        comma_.back() = true;
        append_quoted(nested_, k);
        nested_ += ':';
        after_key_ = true;
        break;
      case Mode::Skip: break;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  bool has_root() const { return has_root_; }
  const TJson& root() const { return out_.top; }

 private:
  enum class Mode { Tree, Members, Item, Nested, Skip };

  // A value into the tree; returns where it went.
  TJson* put(TJson v) {
    if (stack_.empty()) {
      out_.top = std::move(v);
      has_root_ = true;
      return &out_.top;
    }
    TJson& parent = *stack_.back();
    if (parent.is_object()) {
      TJson& slot = parent[key_];
      slot = std::move(v);
      return &slot;
    }
    parent.push_back(std::move(v));
    return &parent.back();
  }

  bool scalar(TJson v, std::string text) {
    switch (mode_) {
      case Mode::Tree: put(std::move(v)); break;
      case Mode::Item: set_field(std::move(text)); break;
      case Mode::Nested:
        nested_value_prefix();
        nested_ += v.is_null() ? std::string("null") : text;
        break;
      case Mode::Members:  // a member that is not an object
      case Mode::Skip: break;
    }
    return true;
  }

  bool scalar_text(std::string& v) {
    if (mode_ == Mode::Item) {
      set_field(std::move(v));
      return true;
    }
    if (mode_ == Mode::Tree) put(TJson(std::move(v)));
    return true;
  }

  void set_field(std::string text) {
    if (field_ == "oid")
      item_.oid = std::move(text);
    else if (field_ == "value")
      item_.value = std::move(text);
    else if (field_ == "status")
      item_.status = std::move(text);
  }

  bool start(bool object) {
    switch (mode_) {
      case Mode::Tree:
        if (object && stack_.size() == 1 && stack_.back()->is_object() && key_ == "result") {
          put(TJson::object());
          out_.result.clear();  // a repeated "result" replaces the earlier one
          mode_ = Mode::Members;
          return true;
        }
        stack_.push_back(put(object ? TJson::object() : TJson::array()));
        return true;
      case Mode::Members:
        if (object) {
          item_ = TJsonResultItem{};
          field_.clear();
          mode_ = Mode::Item;
        } else {
          mode_ = Mode::Skip;
          skip_depth_ = 1;
        }
        return true;
      case Mode::Item:
        mode_ = Mode::Nested;
        nested_.clear();
        comma_.clear();
        after_key_ = false;
        [[fallthrough]];
      case Mode::Nested:
        nested_value_prefix();
        nested_ += object ? '{' : '[';
        comma_.push_back(false);
        return true;
      case Mode::Skip: ++skip_depth_; return true;
    }
    return true;
  }

  bool end(bool object) {
    switch (mode_) {
      case Mode::Tree:
        if (!stack_.empty()) stack_.pop_back();
        return true;
      case Mode::Members: mode_ = Mode::Tree; return true;  // the end of "result"
      case Mode::Item:
        out_.result.push_back(std::move(item_));
        mode_ = Mode::Members;
        return true;
      case Mode::Nested:
        nested_ += object ? '}' : ']';
        comma_.pop_back();
        if (comma_.empty()) {
          set_field(std::move(nested_));
          nested_.clear();
          mode_ = Mode::Item;
        }
        return true;
      case Mode::Skip:
        if (--skip_depth_ == 0) mode_ = Mode::Members;
        return true;
    }
    return true;
  }

  // Separator before a value inside a nested array or object.
  void nested_value_prefix() {
    if (comma_.empty()) return;
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (comma_.back()) nested_ += ',';
    comma_.back() = true;
  }

  // A string as the library's compact dump writes it.
  static void append_quoted(std::string& out, const std::string& s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char c : s) {
      const auto b = static_cast<unsigned char>(c);
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (b < 0x20) {
            out += "\\u00";
            out += kHex[b >> 4];
            out += kHex[b & 15];
          } else {
            out += c;
          }
      }
    }
    out += '"';
  }

  TJsonAnswer& out_;
  bool has_root_ = false;
  std::vector<TJson*> stack_;
  std::string key_;
  Mode mode_ = Mode::Tree;
  TJsonResultItem item_;
  std::string field_;
  std::string nested_;
  std::vector<bool> comma_;
  bool after_key_ = false;
  int skip_depth_ = 0;
};

}  // namespace

std::optional<TJsonAnswer> JsonParseAnswer(std::string_view text) {
  try {
    TJsonAnswer out;
    AnswerSax sax(out);
    if (!TJson::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, true)) return std::nullopt;
    if (!sax.has_root() || !out.top.is_object()) return std::nullopt;
    return out;
  } catch (...) {
    return std::nullopt;
  }
}
