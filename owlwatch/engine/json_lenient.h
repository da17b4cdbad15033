// Lenient reading of the chassis' JSON answers.
//
// Answers are parsed strictly (a text that is not one JSON object is no answer), but
// their members are read leniently: a missing key reads as "" or 0, a number and a text
// holding a number both read as that number, and nothing here ever throws. Objects keep
// the member order of the answer.
#pragma once

#include <cstdint>
#include <optional>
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
struct TJsonAnswer {
  TJsonAnswer() = default;
  TJsonAnswer(TJsonAnswer&&) noexcept = default;
  TJsonAnswer& operator=(TJsonAnswer&&) noexcept = default;
  TJsonAnswer(const TJsonAnswer&) = delete;
  TJsonAnswer& operator=(const TJsonAnswer&) = delete;

  TJson top;
  std::vector<TJsonResultItem> result;
  std::vector<char> texts;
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
