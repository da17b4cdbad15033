// Lenient reading of the chassis' JSON answers.
//
// Answers are parsed strictly (a text that is not one JSON object is no answer), but
// their members are read leniently: a missing key reads as "" or 0, a number and a text
// holding a number both read as that number, and nothing here ever throws. Objects keep
// the member order of the answer.
#pragma once

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

using TJson = nlohmann::ordered_json;

// The answer as a JSON object; nullopt for anything else (not JSON, not an object,
// broken UTF-8, trailing text).
std::optional<TJson> JsonParseObject(std::string_view text);

// An answer whose top-level "result" object (the values of an "snmpget") is read as a
// stream: its members come out as flat items, in answer order, without building a tree
// for them (large value answers are the bulk of what the chassis send). Everything else
// of the answer is in `top`, where "result", when present as an object, stands as an
// empty object. A member that is not an object is left out; of each member only "oid",
// "value" and "status" are kept, as JText would read them.
//
// The items' texts are views into `texts`, one block for the whole answer: an answer of
// some hundred values is a few allocations, not one per OID. A move keeps the block
// where it is, so the views stay valid in the answer moved to; it cannot be copied.
struct TJsonResultItem {
  std::string_view oid, value, status;
};

// The top-level arrays "boards" and "ports" (a chassis' board list and switch ports)
// are read flat as well: each element an object's members in answer order, or, for an
// element that is no object, nothing. In `top` such an array stands as an empty array.
// A member's value as read; JText, JInt and JUInt below read it exactly as they read the
// same value of the tree.
struct TJsonFlat {
  enum class Kind : uint8_t { Null, Bool, Int, UInt, Float, Text, Nested };
  Kind kind = Kind::Null;
  bool boolean = false;
  int64_t integer = 0;
  uint64_t unsigned_integer = 0;
  double floating = 0;
  std::string_view text;  // Text: the string; Nested: the value as its compact JSON
};
struct TJsonFlatMember {
  std::string_view key;
  TJsonFlat value;
};
// An element of a listed array: members [first, first + count) of the answer's members.
struct TJsonListElem {
  bool object = false;
  uint32_t first = 0, count = 0;
};
inline constexpr std::string_view kJsonListed[] = {"boards", "ports"};

struct TJsonAnswer {
  TJsonAnswer() = default;
  TJsonAnswer(TJsonAnswer&&) noexcept = default;
  TJsonAnswer& operator=(TJsonAnswer&&) noexcept = default;
  TJsonAnswer(const TJsonAnswer&) = delete;
  TJsonAnswer& operator=(const TJsonAnswer&) = delete;

  TJson top;
  std::vector<TJsonResultItem> result;
  // The elements of each listed array (as kJsonListed names them), and their members.
  std::vector<TJsonListElem> lists[std::size(kJsonListed)];
  std::vector<TJsonFlatMember> members;
  std::vector<char> texts;
  // The compact JSON of nested member values in listed arrays (rare): each on its own.
  std::vector<std::unique_ptr<std::string>> nested;

  // The elements of the listed array name (empty when the answer has none).
  std::span<const TJsonListElem> list(std::string_view name) const;
  // The value of the member key of an element (a repeated name: its last value, as the
  // tree keeps it); nullptr when there is none or the element is no object.
  const TJsonFlat* member(const TJsonListElem& e, std::string_view key) const;
};
std::optional<TJsonAnswer> JsonParseAnswer(std::string_view text);

// The member of an object, or nullptr (missing key, or v is not an object).
const TJson* JFind(const TJson& v, std::string_view key);

// Text of a value: a string as it is; a number in decimal; true/false as "true"/"false";
// null or nullptr as ""; an array or object as its compact JSON text ("[1,2,3]").
std::string JText(const TJson* v);
inline std::string JStr(const TJson& obj, std::string_view key) { return JText(JFind(obj, key)); }

// Whole number of a value: an integer as it is (saturating at the int64 range); a
// fractional number truncated; a text by its leading digits (fStrToInt64Lead); true 1;
// anything else, or a missing key, 0.
int64_t JInt(const TJson* v);
inline int64_t JInt(const TJson& obj, std::string_view key) { return JInt(JFind(obj, key)); }

// Unsigned 64-bit counter of a value (negative values read as 0).
uint64_t JUInt(const TJson* v);

// The same readings of a member of a listed array.
std::string JText(const TJsonFlat* v);
int64_t JInt(const TJsonFlat* v);
uint64_t JUInt(const TJsonFlat* v);
