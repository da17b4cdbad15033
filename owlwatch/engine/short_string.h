// Fixed-capacity text fields of the node records ("short string of up to N characters").
//
// A ShortStr<N> holds UTF-8 text and silently keeps only the first N characters of
// whatever is assigned to it (characters, not bytes: "Привет" cut to 3 is "При"). It
// reads like a std::string:
//
//   d.Name = "Узел 1";                       // assignment cuts
//   if (d.Thr.Pair == "AB") ...              // comparison with any text
//   std::string s = "[" + d.Thr.IP + "]";    // concatenation gives std::string
//   const std::string& ip = d.Thr.IP;        // implicit view of the stored text
//   f(d.Thr.IP.str());                       // explicit access
//
// Wire formats with a byte limit (the decoder exchange record) still cut by their own
// rule when they encode; this type only keeps the in-memory limit.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "text/cp1251.h"

template <std::size_t N>
class ShortStr {
 public:
  static constexpr std::size_t capacity = N;

  ShortStr() = default;
  ShortStr(std::string_view s) : s_(plat::short_str(s, N)) {}
  ShortStr(const char* s) : ShortStr(std::string_view(s ? s : "")) {}
  ShortStr(const std::string& s) : ShortStr(std::string_view(s)) {}

  template <std::size_t M>
    requires(M != N)
  ShortStr(const ShortStr<M>& o) : ShortStr(std::string_view(o.str())) {}
  template <std::size_t M>
    requires(M != N)
  ShortStr& operator=(const ShortStr<M>& o) {
    return *this = std::string_view(o.str());
  }

  ShortStr& operator=(std::string_view s) {
    s_ = plat::short_str(s, N);
    return *this;
  }
  ShortStr& operator=(const char* s) { return *this = std::string_view(s ? s : ""); }
  ShortStr& operator=(const std::string& s) { return *this = std::string_view(s); }

  const std::string& str() const { return s_; }
  const char* c_str() const { return s_.c_str(); }
  operator const std::string&() const { return s_; }
  operator std::string_view() const { return s_; }

  bool empty() const { return s_.empty(); }
  std::size_t size() const { return s_.size(); }  // bytes
  void clear() { s_.clear(); }

  friend bool operator==(const ShortStr& a, const ShortStr& b) { return a.s_ == b.s_; }
  friend bool operator==(const ShortStr& a, std::string_view b) { return a.s_ == b; }
  friend bool operator==(const ShortStr& a, const char* b) { return a.s_ == std::string_view(b ? b : ""); }
  friend bool operator==(const ShortStr& a, const std::string& b) { return a.s_ == b; }

  friend std::string operator+(const ShortStr& a, std::string_view b) {
    std::string r = a.s_;
    r += b;
    return r;
  }
  friend std::string operator+(const ShortStr& a, const char* b) { return a + std::string_view(b ? b : ""); }
  friend std::string operator+(const ShortStr& a, const std::string& b) { return a + std::string_view(b); }
  friend std::string operator+(std::string_view a, const ShortStr& b) {
    std::string r(a);
    r += b.s_;
    return r;
  }
  friend std::string operator+(const char* a, const ShortStr& b) { return std::string_view(a ? a : "") + b; }
  friend std::string operator+(const std::string& a, const ShortStr& b) { return std::string_view(a) + b; }
  friend std::string operator+(std::string&& a, const ShortStr& b) {
    a += b.s_;
    return std::move(a);
  }

  friend std::string operator+(const ShortStr& a, const ShortStr& b) { return a + std::string_view(b.s_); }

  friend std::ostream& operator<<(std::ostream& os, const ShortStr& s) { return os << s.s_; }

 private:
  std::string s_;
};

// Fields of different widths mix as plain text.
template <std::size_t N, std::size_t M>
std::string operator+(const ShortStr<N>& a, const ShortStr<M>& b) {
  return a.str() + b.str();
}
template <std::size_t N, std::size_t M>
  requires(N != M)
bool operator==(const ShortStr<N>& a, const ShortStr<M>& b) {
  return a.str() == b.str();
}
