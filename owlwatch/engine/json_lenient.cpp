#include "json_lenient.h"

#include <locale.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory_resource>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

int64_t whole_of(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (d <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return int64_t(d);
}

int64_t signed_of(uint64_t u) {
  return u > uint64_t(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max() : int64_t(u);
}

// A counter written as text: counters beyond the signed range still read in full.
uint64_t counter_of(std::string_view s) {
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

}  // namespace

int64_t JInt(const TJson* v) {
  if (!v) return 0;
  switch (v->type()) {
    case TJson::value_t::number_integer: return v->get<int64_t>();
    case TJson::value_t::number_unsigned: return signed_of(v->get<uint64_t>());
    case TJson::value_t::number_float: return whole_of(v->get<double>());
    case TJson::value_t::string: return fStrToInt64Lead(v->get_ref<const std::string&>());
    case TJson::value_t::boolean: return v->get<bool>() ? 1 : 0;
    default: return 0;
  }
}

uint64_t JUInt(const TJson* v) {
  if (!v) return 0;
  if (v->is_number_unsigned()) return v->get<uint64_t>();
  if (v->is_string()) return counter_of(v->get_ref<const std::string&>());
  const int64_t x = JInt(v);
  return x < 0 ? 0 : uint64_t(x);
}

std::string JText(const TJsonFlat* v) {
  if (!v) return {};
  switch (v->kind) {
    case TJsonFlat::Kind::Null: return {};
    case TJsonFlat::Kind::Bool: return v->boolean ? "true" : "false";
    case TJsonFlat::Kind::Int: return std::to_string(v->integer);
    case TJsonFlat::Kind::UInt: return std::to_string(v->unsigned_integer);
    case TJsonFlat::Kind::Float:  // as the tree writes a fraction
      try {
        return TJson(v->floating).dump(-1, ' ', false, TJson::error_handler_t::replace);
      } catch (...) {
        return {};
      }
    case TJsonFlat::Kind::Text:
    case TJsonFlat::Kind::Nested: return std::string(v->text);
  }
  return {};
}

int64_t JInt(const TJsonFlat* v) {
  if (!v) return 0;
  switch (v->kind) {
    case TJsonFlat::Kind::Int: return v->integer;
    case TJsonFlat::Kind::UInt: return signed_of(v->unsigned_integer);
    case TJsonFlat::Kind::Float: return whole_of(v->floating);
    case TJsonFlat::Kind::Text: return fStrToInt64Lead(v->text);
    case TJsonFlat::Kind::Bool: return v->boolean ? 1 : 0;
    default: return 0;
  }
}

uint64_t JUInt(const TJsonFlat* v) {
  if (!v) return 0;
  if (v->kind == TJsonFlat::Kind::UInt) return v->unsigned_integer;
  if (v->kind == TJsonFlat::Kind::Text) return counter_of(v->text);
  const int64_t x = JInt(v);
  return x < 0 ? 0 : uint64_t(x);
}

std::span<const TJsonListElem> TJsonAnswer::list(std::string_view name) const {
  for (std::size_t k = 0; k < std::size(kJsonListed); ++k)
    if (kJsonListed[k] == name) return lists[k];
  return {};
}

const TJsonFlat* TJsonAnswer::member(const TJsonListElem& e, std::string_view key) const {
  const TJsonFlat* found = nullptr;
  for (uint32_t m = e.first; m < e.first + e.count && m < members.size(); ++m)
    if (members[m].key == key) found = &members[m].value;
  return found;
}

// ---------------------------------------------------------------------------------
// Answers with a streamed "result"
// ---------------------------------------------------------------------------------

namespace {

// Builds the answer's tree like the library's own parser, except for the members of the
// top-level "result" object, which become flat items, and the elements of the listed
// top-level arrays, which become flat members.
class AnswerSax final : public nlohmann::json_sax<TJson> {
 public:
  // text_size: the answer's length, for a first guess at the number of items and
  // members, and the size of the block of their texts.
  AnswerSax(TJsonAnswer& out, std::size_t text_size) : out_(out), text_size_(text_size) {
    open_.reserve(8);
    members_.reserve(16);
  }

  bool null() override { return scalar(nullptr, "", "null"); }
  bool boolean(bool v) override {
    const char* text = v ? "true" : "false";
    return scalar(v, text, text);
  }
  bool number_integer(number_integer_t v) override { return number(v); }
  bool number_unsigned(number_unsigned_t v) override { return number(v); }
  bool number_float(number_float_t v, const string_t& raw) override { return scalar(v, raw, raw); }
  bool string(string_t& v) override {
    switch (mode_) {
      case Mode::Tree:
      case Mode::Subtree: put(TJson(std::move(v))); return true;
      case Mode::Item: return set_field(v);
      case Mode::Nested:
        nested_value_prefix();
        append_quoted(nested_, v);
        return true;
      case Mode::List: return list_other();
      case Mode::ListObject: {
        TJsonFlat f;
        f.kind = TJsonFlat::Kind::Text;
        return keep(v, f.text) && add_member(f);
      }
      case Mode::Members:
      case Mode::Skip: return true;
    }
    return true;
  }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return start(true); }
  bool end_object() override { return end(true); }
  bool start_array(std::size_t) override { return start(false); }
  bool end_array() override { return end(false); }

  bool key(string_t& k) override {
    switch (mode_) {
      case Mode::Tree:
      case Mode::Subtree: key_ = k; break;
      case Mode::Members: break;  // member names are not used
      case Mode::Item:
        field_ = k == "oid" ? Field::Oid : k == "value" ? Field::Value : k == "status" ? Field::Status : Field::Other;
        break;
      case Mode::Nested:
        if (comma_.back()) nested_ += ',';
        comma_.back() = true;
        append_quoted(nested_, k);
        nested_ += ':';
        after_key_ = true;
        break;
      case Mode::ListObject: return keep(k, member_key_);
      case Mode::List:
      case Mode::Skip: break;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  bool has_root() const { return has_root_; }
  const TJson& root() const { return out_.top; }

 private:
  // Tree: building the tree. Members: inside "result"; Item: inside one of its members;
  // Nested: inside a value of an item that is an array or object; Skip: inside an
  // array that is left out. List: inside a listed array; ListObject: inside one of its
  // objects; Subtree: inside a value of such an object that is an array or object,
  // built as a tree of its own.
  enum class Mode { Tree, Members, Item, Nested, Skip, List, ListObject, Subtree };

  // A value into the tree: the root, or a member of the innermost open container.
  void put(TJson v) {
    if (open_.empty()) {
      out_.top = std::move(v);
      has_root_ = true;
      return;
    }
    members_.emplace_back(open_.back().object ? std::move(key_) : std::string(), std::move(v));
  }

  // The innermost open container is complete: made at its final size (one allocation
  // instead of one per doubling of its members) and put where it belongs. A repeated
  // member name keeps its first place and takes the last value, as in the library's
  // own parse.
  bool close_container() {
    OpenContainer c = std::move(open_.back());
    open_.pop_back();
    const auto first = members_.begin() + std::ptrdiff_t(c.first);
    TJson v = c.object ? TJson::object() : TJson::array();
    if (c.object) {
      TJson::object_t& obj = v.get_ref<TJson::object_t&>();
      obj.reserve(members_.size() - c.first);
      for (auto m = first; m != members_.end(); ++m) {
        const auto same = obj.find(m->first);
        if (same != obj.end())
          same->second = std::move(m->second);
        else
          obj.emplace_back(std::move(m->first), std::move(m->second));
      }
    } else {
      TJson::array_t& arr = v.get_ref<TJson::array_t&>();
      arr.reserve(members_.size() - c.first);
      for (auto m = first; m != members_.end(); ++m) arr.push_back(std::move(m->second));
    }
    members_.erase(first, members_.end());
    if (mode_ == Mode::Subtree && open_.size() == subtree_base_) {
      // The nested value of a listed object's member: its text, as the tree writes it.
      mode_ = Mode::ListObject;
      auto text = std::make_unique<std::string>(v.dump(-1, ' ', false, TJson::error_handler_t::replace));
      TJsonFlat f;
      f.kind = TJsonFlat::Kind::Nested;
      f.text = *text;
      out_.nested.push_back(std::move(text));
      return add_member(f);
    }
    key_ = std::move(c.key);
    put(std::move(v));
    return true;
  }

  // A scalar: a value of the tree, or its text in a result item (item_text) or inside a
  // nested value of one (nested_text), or a member of a listed object. Only what the
  // mode needs is made.
  template <class V>
  bool scalar(V v, std::string_view item_text, std::string_view nested_text) {
    switch (mode_) {
      case Mode::Tree:
      case Mode::Subtree: put(TJson(v)); return true;
      case Mode::Item: return set_field(item_text);
      case Mode::Nested:
        nested_value_prefix();
        nested_ += nested_text;
        return true;
      case Mode::List: return list_other();
      case Mode::ListObject: return add_member(flat_of(v));
      case Mode::Members:  // a member that is not an object
      case Mode::Skip: return true;
    }
    return true;
  }

  template <class V>
  static TJsonFlat flat_of(V v) {
    TJsonFlat f;
    if constexpr (std::is_same_v<V, bool>) {
      f.kind = TJsonFlat::Kind::Bool;
      f.boolean = v;
    } else if constexpr (std::is_same_v<V, number_integer_t>) {
      f.kind = TJsonFlat::Kind::Int;
      f.integer = v;
    } else if constexpr (std::is_same_v<V, number_unsigned_t>) {
      f.kind = TJsonFlat::Kind::UInt;
      f.unsigned_integer = v;
    } else if constexpr (std::is_same_v<V, number_float_t>) {
      f.kind = TJsonFlat::Kind::Float;
      f.floating = v;
    }
    return f;
  }

  template <class N>
  bool number(N v) {
    if (mode_ != Mode::Item && mode_ != Mode::Nested) return scalar(v, {}, {});
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    const std::string_view text(buf, std::size_t(r.ptr - buf));
    return scalar(v, text, text);
  }

  // A text of an item or a listed member, copied into the answer's block of texts. The
  // block is sized for the whole answer text when the first of them begins, and none of
  // these texts is longer than the part of the answer it is read from (escapes only
  // shorten, a number keeps its digits, a nested value of an item loses its spaces;
  // nested values of listed members are kept apart), so the block never moves and the
  // views taken so far stay valid. Should that ever fail, the answer is refused rather
  // than left with views into freed memory.
  bool keep(std::string_view text, std::string_view& view) {
    std::vector<char>& texts = out_.texts;
    if (texts.capacity() - texts.size() < text.size()) return false;
    const std::size_t at = texts.size();
    texts.insert(texts.end(), text.begin(), text.end());
    view = std::string_view(texts.data() + at, text.size());
    return true;
  }

  void size_texts() {
    if (out_.texts.capacity() == 0) out_.texts.reserve(text_size_);
  }

  // The text of the item's member being read.
  bool set_field(std::string_view text) {
    switch (field_) {
      case Field::Oid: return keep(text, item_.oid);
      case Field::Value: return keep(text, item_.value);
      case Field::Status: return keep(text, item_.status);
      case Field::Other: return true;
    }
    return true;
  }

  // A member of the listed object being read (its name read last).
  bool add_member(const TJsonFlat& value) {
    out_.members.push_back({member_key_, value});
    ++list_->back().count;
    return true;
  }

  // An element of a listed array that is no object.
  bool list_other() {
    list_->push_back({});
    return true;
  }

  void skip(Mode back) {
    mode_ = Mode::Skip;
    skip_depth_ = 1;
    skip_back_ = back;
  }

  bool start(bool object) {
    switch (mode_) {
      case Mode::Tree:
        if (open_.size() == 1 && open_.back().object) {
          if (object && key_ == "result") {
            put(TJson::object());
            out_.result.clear();  // a repeated "result" replaces the earlier one
            out_.result.reserve(text_size_ / kItemTextGuess);
            size_texts();
            mode_ = Mode::Members;
            return true;
          }
          for (std::size_t k = 0; !object && k < std::size(kJsonListed); ++k) {
            if (key_ != kJsonListed[k]) continue;
            put(TJson::array());
            list_ = &out_.lists[k];
            list_->clear();  // a repeated one replaces the earlier one
            list_->reserve(std::max<std::size_t>(8, text_size_ / kElemTextGuess));
            if (out_.members.capacity() == 0) out_.members.reserve(text_size_ / kMemberTextGuess);
            size_texts();
            mode_ = Mode::List;
            return true;
          }
        }
        open_.push_back({object, members_.size(), !open_.empty() && open_.back().object ? std::move(key_) : std::string()});
        return true;
      case Mode::Subtree:
        open_.push_back({object, members_.size(), open_.back().object ? std::move(key_) : std::string()});
        return true;
      case Mode::Members:
        if (object) {
          item_ = TJsonResultItem{};
          field_ = Field::Other;
          mode_ = Mode::Item;
        } else {
          skip(Mode::Members);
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
      case Mode::List:
        if (object) {
          if (out_.members.size() > UINT32_MAX) return false;
          list_->push_back({true, uint32_t(out_.members.size()), 0});
          mode_ = Mode::ListObject;
        } else {
          list_->push_back({});
          skip(Mode::List);
        }
        return true;
      case Mode::ListObject:
        mode_ = Mode::Subtree;
        subtree_base_ = open_.size();
        open_.push_back({object, members_.size(), std::string()});
        return true;
    }
    return true;
  }

  bool end(bool object) {
    switch (mode_) {
      case Mode::Tree:
        if (!open_.empty()) return close_container();
        return true;
      case Mode::Subtree: return close_container();
      case Mode::Members: mode_ = Mode::Tree; return true;  // the end of "result"
      case Mode::Item:
        out_.result.push_back(item_);
        mode_ = Mode::Members;
        return true;
      case Mode::Nested:
        nested_ += object ? '}' : ']';
        comma_.pop_back();
        if (comma_.empty()) {
          mode_ = Mode::Item;
          return set_field(nested_);
        }
        return true;
      case Mode::Skip:
        if (--skip_depth_ == 0) mode_ = skip_back_;
        return true;
      case Mode::List:  // the end of the listed array
        mode_ = Mode::Tree;
        list_ = nullptr;
        return true;
      case Mode::ListObject: mode_ = Mode::List; return true;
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

  // A result item takes some 60 characters of answer text ({"oid":".4.3.5.0",
  // "value":"12","status":"OK"}): the item list is sized once for the answer. A listed
  // element (a board, a port) takes a hundred and more, a member of one ten and more
  // ("alarm":0,).
  static constexpr std::size_t kItemTextGuess = 48;
  static constexpr std::size_t kElemTextGuess = 64;
  static constexpr std::size_t kMemberTextGuess = 10;

  TJsonAnswer& out_;
  std::size_t text_size_;
  bool has_root_ = false;
  // The containers of the tree being read, innermost last, and the values read so far
  // into each of them (with their member names in an object), in answer order.
  struct OpenContainer {
    bool object;
    std::size_t first;  // its first value in members_
    std::string key;    // its own member name in the container around it
  };
  // Their lists live on the stack as long as they fit (an answer of some containers of
  // up to 16 members): no allocation of their own.
  std::array<std::byte, 8 * sizeof(OpenContainer) + 16 * sizeof(std::pair<std::string, TJson>) + 64> scratch_;
  std::pmr::monotonic_buffer_resource scratch_res_{scratch_.data(), scratch_.size()};
  std::pmr::vector<OpenContainer> open_{&scratch_res_};
  std::pmr::vector<std::pair<std::string, TJson>> members_{&scratch_res_};
  std::string key_;
  Mode mode_ = Mode::Tree;
  TJsonResultItem item_;
  enum class Field { Other, Oid, Value, Status };
  Field field_ = Field::Other;  // the member of the result item being read
  std::string nested_;
  std::vector<bool> comma_;
  bool after_key_ = false;
  int skip_depth_ = 0;
  Mode skip_back_ = Mode::Members;  // the mode after the array left out
  std::vector<TJsonListElem>* list_ = nullptr;  // the listed array being read
  std::string_view member_key_;                 // the name of its member being read
  std::size_t subtree_base_ = 0;                // open_ outside the member's nested value
};


// The answer reader: the same grammar and the same values as the library's strict
// parser (an answer one accepts the other accepts, with the same events), made for speed
// on the bulk of answers, which are long lists of short strings. It walks the text
// without recursion (any depth is read with a stack of its own) and copies each string
// once. What it accepts:
//   - an optional UTF-8 byte order mark at the very start, whitespace " \t\n\r";
//   - strings of well-formed UTF-8 (no overlong forms, no surrogates, nothing above
//     U+10FFFF), without control characters, with the escapes \" \\ \/ \b \f \n \r \t
//     and \uXXXX (a high surrogate only with its low one);
//   - numbers -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?: a whole number within the
//     64-bit range is an integer (signed when negative), anything else a finite double;
//   - true, false, null; after the value only whitespace, up to the end or a NUL byte.
class AnswerReader {
 public:
  AnswerReader(std::string_view text, nlohmann::json_sax<TJson>& sax)
      : p_(text.data()), end_(text.data() + text.size()), sax_(sax) {}

  bool run() {
    if (p_ != end_ && static_cast<unsigned char>(*p_) == 0xEF) {
      if (end_ - p_ < 3 || static_cast<unsigned char>(p_[1]) != 0xBB || static_cast<unsigned char>(p_[2]) != 0xBF)
        return false;
      p_ += 3;
    }
    std::string open;  // the containers open, innermost last: '{' or '[' (15 without an allocation)
    for (;;) {
      // A value.
      skip_ws();
      if (p_ == end_) return false;
      switch (*p_) {
        case '{':
        case '[': {
          const bool object = *p_ == '{';
          bool empty = false;
          if (!open_container(object, empty)) return false;
          if (empty) break;
          open.push_back(object ? '{' : '[');
          if (object && !key()) return false;
          continue;
        }
        case '"':
          ++p_;
          if (!string() || !sax_.string(buf_)) return false;
          break;
        case 't':
          if (!literal("true") || !sax_.boolean(true)) return false;
          break;
        case 'f':
          if (!literal("false") || !sax_.boolean(false)) return false;
          break;
        case 'n':
          if (!literal("null") || !sax_.null()) return false;
          break;
        default:
          if (!number()) return false;
          break;
      }
      // After a value: the next member or element, or the end of containers.
      for (;;) {
        skip_ws();
        if (open.empty()) return p_ == end_ || *p_ == '\0';
        if (p_ == end_) return false;
        const char c = *p_++;
        if (c == ',') {
          if (open.back() == '{' && !key()) return false;
          break;
        }
        if (c == (open.back() == '{' ? '}' : ']')) {
          const bool object = open.back() == '{';
          open.pop_back();
          if (!(object ? sax_.end_object() : sax_.end_array())) return false;
          continue;
        }
        return false;
      }
    }
  }

 private:
  void skip_ws() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  // An object or array begins at p_; *empty when it ends at once (then it is closed too).
  bool open_container(bool object, bool& empty) {
    ++p_;
    if (!(object ? sax_.start_object(std::size_t(-1)) : sax_.start_array(std::size_t(-1)))) return false;
    skip_ws();
    empty = p_ != end_ && *p_ == (object ? '}' : ']');
    if (!empty) return true;
    ++p_;
    return object ? sax_.end_object() : sax_.end_array();
  }

  // A member name and its colon.
  bool key() {
    skip_ws();
    if (p_ == end_ || *p_ != '"') return false;
    ++p_;
    if (!string() || !sax_.key(buf_)) return false;
    skip_ws();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    return true;
  }

  bool literal(std::string_view word) {
    if (std::size_t(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  // Bytes p_[0..] in the given ranges (lo, hi pairs).
  bool bytes_in(std::initializer_list<unsigned char> ranges) {
    const std::size_t n = ranges.size() / 2;
    if (std::size_t(end_ - p_) < n) return false;
    const unsigned char* r = ranges.begin();
    for (std::size_t i = 0; i < n; ++i) {
      const auto b = static_cast<unsigned char>(p_[i]);
      if (b < r[2 * i] || b > r[2 * i + 1]) return false;
    }
    buf_.append(p_, n);
    p_ += n;
    return true;
  }

  int hex4() {
    if (end_ - p_ < 4) return -1;
    int v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *p_++;
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        return -1;
      v = v * 16 + d;
    }
    return v;
  }

  void put_utf8(uint32_t cp) {
    if (cp < 0x80) {
      buf_ += char(cp);
    } else if (cp <= 0x7FF) {
      buf_ += char(0xC0 | (cp >> 6));
      buf_ += char(0x80 | (cp & 0x3F));
    } else if (cp <= 0xFFFF) {
      buf_ += char(0xE0 | (cp >> 12));
      buf_ += char(0x80 | ((cp >> 6) & 0x3F));
      buf_ += char(0x80 | (cp & 0x3F));
    } else {
      buf_ += char(0xF0 | (cp >> 18));
      buf_ += char(0x80 | ((cp >> 12) & 0x3F));
      buf_ += char(0x80 | ((cp >> 6) & 0x3F));
      buf_ += char(0x80 | (cp & 0x3F));
    }
  }

  // The end of the run of plain characters from p: printable ASCII other than the quote
  // and the backslash, which a string takes over as they stand. Sixteen bytes a step
  // where the text has them (the runs are OIDs and values some tens of bytes long).
  static const char* plain_run_end(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      // A signed compare: bytes from 0x80 up are negative, below the space as well.
      const __m128i stop =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), _mm_cmplt_epi8(v, space));
      const unsigned mask = unsigned(_mm_movemask_epi8(stop));
      if (mask != 0) return p + __builtin_ctz(mask);
      p += 16;
    }
#endif
    while (p != end) {
      const auto b = static_cast<unsigned char>(*p);
      if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') break;
      ++p;
    }
    return p;
  }

  // The rest of a string after its opening quote, into buf_.
  bool string() {
    buf_.clear();
    for (;;) {
      const char* run = p_;
      p_ = plain_run_end(p_, end_);
      buf_.append(run, std::size_t(p_ - run));
      if (p_ == end_) return false;
      const auto b = static_cast<unsigned char>(*p_++);
      if (b == '"') return true;
      if (b < 0x20) return false;
      if (b == '\\') {
        if (p_ == end_) return false;
        switch (*p_++) {
          case '"': buf_ += '"'; break;
          case '\\': buf_ += '\\'; break;
          case '/': buf_ += '/'; break;
          case 'b': buf_ += '\b'; break;
          case 'f': buf_ += '\f'; break;
          case 'n': buf_ += '\n'; break;
          case 'r': buf_ += '\r'; break;
          case 't': buf_ += '\t'; break;
          case 'u': {
            const int cp1 = hex4();
            if (cp1 < 0) return false;
            uint32_t cp = uint32_t(cp1);
            if (cp1 >= 0xD800 && cp1 <= 0xDBFF) {
              if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
              p_ += 2;
              const int cp2 = hex4();
              if (cp2 < 0xDC00 || cp2 > 0xDFFF) return false;
              cp = (uint32_t(cp1) << 10) + uint32_t(cp2) - 0x35FDC00u;
            } else if (cp1 >= 0xDC00 && cp1 <= 0xDFFF) {
              return false;
            }
            put_utf8(cp);
            break;
          }
          default: return false;
        }
        continue;
      }
      // A multi-byte UTF-8 sequence, lead byte b.
      buf_ += char(b);
      bool ok;
      if (b >= 0xC2 && b <= 0xDF)
        ok = bytes_in({0x80, 0xBF});
      else if (b == 0xE0)
        ok = bytes_in({0xA0, 0xBF, 0x80, 0xBF});
      else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF)
        ok = bytes_in({0x80, 0xBF, 0x80, 0xBF});
      else if (b == 0xED)
        ok = bytes_in({0x80, 0x9F, 0x80, 0xBF});
      else if (b == 0xF0)
        ok = bytes_in({0x90, 0xBF, 0x80, 0xBF, 0x80, 0xBF});
      else if (b >= 0xF1 && b <= 0xF3)
        ok = bytes_in({0x80, 0xBF, 0x80, 0xBF, 0x80, 0xBF});
      else if (b == 0xF4)
        ok = bytes_in({0x80, 0x8F, 0x80, 0xBF, 0x80, 0xBF});
      else
        ok = false;
      if (!ok) return false;
    }
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  bool number() {
    const char* start = p_;
    const bool negative = *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_ || !digit(*p_)) return false;
    if (*p_ == '0')
      ++p_;
    else
      while (p_ != end_ && digit(*p_)) ++p_;
    bool whole = true;
    if (p_ != end_ && *p_ == '.') {
      whole = false;
      ++p_;
      if (p_ == end_ || !digit(*p_)) return false;
      while (p_ != end_ && digit(*p_)) ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      whole = false;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !digit(*p_)) return false;
      while (p_ != end_ && digit(*p_)) ++p_;
    }
    if (whole) {
      if (negative) {
        int64_t v = 0;
        const auto r = std::from_chars(start, p_, v);
        if (r.ec == std::errc() && r.ptr == p_) return sax_.number_integer(v);
      } else {
        uint64_t v = 0;
        const auto r = std::from_chars(start, p_, v);
        if (r.ec == std::errc() && r.ptr == p_) return sax_.number_unsigned(v);
      }
    }
    // A fraction, an exponent or a whole number beyond 64 bits: a double, which must be
    // finite (strtod as the C locale reads it; its underflow to zero is a value).
    buf_.assign(start, std::size_t(p_ - start));
    static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    const double v = c_locale ? strtod_l(buf_.c_str(), nullptr, c_locale) : std::strtod(buf_.c_str(), nullptr);
    if (!std::isfinite(v)) return false;
    return sax_.number_float(v, buf_);
  }

  const char* p_;
  const char* end_;
  nlohmann::json_sax<TJson>& sax_;
  std::string buf_;
};

}  // namespace

std::optional<TJsonAnswer> JsonParseAnswer(std::string_view text) {
  try {
    TJsonAnswer out;
    AnswerSax sax(out, text.size());
    if (!AnswerReader(text, sax).run()) return std::nullopt;
    if (!sax.has_root() || !out.top.is_object()) return std::nullopt;
    return out;
  } catch (...) {
    return std::nullopt;
  }
}
