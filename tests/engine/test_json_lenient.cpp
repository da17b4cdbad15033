/*
 * Checks that an answer gives the same content by two routes: JsonParseObject builds a full tree,
 * while JsonParseAnswer reads the bulky members into flat storage. There the object members of
 * "result" become items of three texts and the arrays "boards" and "ports" become element lists;
 * top keeps the rest, with an empty container in their place. Several tests parse one text both
 * ways and take the tree as the reference. The others fix how values turn into text and numbers,
 * what is refused, and that the texts outlive the source text and a move of the answer.
 */
#include <gtest/gtest.h>

#include "json_lenient.h"

// Reading a member never fails; a value of another kind is converted. A string gives its leading
// number (12abc is 12), a fraction is cut (2.75 is 2) and true is 1. Arrays and objects give
// compact JSON as text and 0 as number. A null and a missing member look alike: empty text and 0.
TEST(JsonLenient, MembersReadAsTextOrNumber) {
  const TJson j = *JsonParseObject(
      R"({"s":"12abc","i":-7,"u":18446744073709551615,"f":2.75,"t":true,"n":null,"a":[1,2,"x"],"o":{"k":1}})");
  struct Row {
    const char* key;
    const char* text;
    int64_t number;
  };
  const Row rows[] = {
      {"s", "12abc", 12},
      {"i", "-7", -7},
      {"u", "18446744073709551615", INT64_MAX},
      {"f", "2.75", 2},
      {"t", "true", 1},
      {"n", "", 0},
      {"a", "[1,2,\"x\"]", 0},
      {"o", "{\"k\":1}", 0},
      {"missing", "", 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(JStr(j, r.key), r.text) << r.key;
    EXPECT_EQ(JInt(j, r.key), r.number) << r.key;
  }
  // JInt stops at INT64_MAX for this value, but JUInt keeps it whole. In the other direction a
  // negative number becomes 0 and does not wrap to a huge one.
  EXPECT_EQ(JUInt(JFind(j, "u")), UINT64_MAX);
  EXPECT_EQ(JUInt(JFind(j, "i")), 0u);
  EXPECT_EQ(JStr(TJson::array(), "k"), "");  // not an object: nothing found
}

// The text must hold exactly one object, with nothing but white space around it. A trailing comma,
// single quotes, NaN, a second object or a byte that is not UTF-8 makes both readers return no
// value instead of a partial one.
TEST(JsonLenient, OnlyOneObjectIsAnAnswer) {
  for (const char* bad : {"", " ", "{", "[]", "1", "\"x\"", "null", "{} {}", "{\"a\":1,}", "{'a':1}", "{\"a\":\"\xff\"}",
                          "{\"a\":NaN}"}) {
    EXPECT_FALSE(JsonParseObject(bad).has_value()) << bad;
    EXPECT_FALSE(JsonParseAnswer(bad).has_value()) << bad;
  }
  EXPECT_TRUE(JsonParseObject(" {\"a\":1}\r\n").has_value());
  EXPECT_TRUE(JsonParseAnswer(" {\"a\":1}\r\n").has_value());
  // Deep nesting is refused or read, never a crash.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // 100000 levels would exhaust the stack if each level cost a call. Both texts must be read, not
  // merely survived.
  EXPECT_TRUE(JsonParseAnswer("{\"a\":" + deep + "}").has_value());
  // The same depth inside an item of "result", which takes the path that turns nested values into
  // text.
  EXPECT_TRUE(JsonParseAnswer("{\"result\":{\"m\":{\"value\":" + deep + "}}}").has_value());
}

TEST(JsonLenient, StreamedResultReadsLikeTheTree) {
  // The first body mixes the order of the fields and holds members that are no objects (e and f),
  // which yield no item. Member g has neither oid nor status and still yields one, with those
  // texts empty. The last body has a second "result" one level down, which must not be picked up.
  const char* bodies[] = {
      R"({"cmd":"snmpget","result":{"b":{"oid":".4.3.1.0","value":"7","status":"OK"},
          "a":{"status":"noSuchName","oid":".4.3.2.0","value":""},
          "c":{"oid":".4.3.3.0","value":[1,255,0],"status":"OK"},
          "d":{"oid":".4.3.4.0","value":12.5,"status":"OK","extra":{"x":[1,{"y":"q\"\n"}]}},
          "e":5, "f":[{"oid":"x"}], "g":{"value":{"k":[true,null,-1,"\u0001"],"m":{}}},
          "h":{"oid":".4.3.5.0","value":null,"status":true}}})",
      R"({"result":{},"cmd":"snmpget"})",
      R"({"cmd":"snmpget","result":[1,2]})",
      R"({"cmd":"snmpget"})",
      R"({"cmd":"snmpget","inner":{"result":{"a":{"oid":"1"}}},"result":{"z":{"oid":"2"}}})",
  };
  for (const char* body : bodies) {
    const std::optional<TJson> tree = JsonParseObject(body);
    const std::optional<TJsonAnswer> answer = JsonParseAnswer(body);
    ASSERT_TRUE(tree && answer) << body;
    EXPECT_EQ(JStr(answer->top, "cmd"), "snmpget");
    struct Want {
      std::string oid, value, status;
    };
    std::vector<Want> want;
    const TJson* result = JFind(*tree, "result");
    if (result && result->is_object()) {
      EXPECT_TRUE(JFind(answer->top, "result")->is_object());
      // The items are compared by position below, so the tree has to keep the order of the text as
      // well: b comes before a in the first body.
      for (const auto& m : result->items()) {
        if (!m.value().is_object()) continue;
        want.push_back({JStr(m.value(), "oid"), JStr(m.value(), "value"), JStr(m.value(), "status")});
      }
    } else {
      // A "result" that is no object, such as [1,2], is not streamed and stays in top; a missing
      // one is not invented.
      EXPECT_EQ(JFind(answer->top, "result") != nullptr, result != nullptr);
    }
    ASSERT_EQ(answer->result.size(), want.size()) << body;
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(answer->result[i].oid, want[i].oid) << body << " #" << i;
      EXPECT_EQ(answer->result[i].value, want[i].value) << body << " #" << i;
      EXPECT_EQ(answer->result[i].status, want[i].status) << body << " #" << i;
    }
    // The rest of the answer is the same tree.
    TJson rest = *tree;
    // The streamed members are gone from top but the name remains with an empty object, so the
    // reference tree is cut down the same way.
    if (result && result->is_object()) rest["result"] = TJson::object();
    EXPECT_EQ(answer->top, rest) << body;
  }
  // Answer order is kept.
  const auto a = JsonParseAnswer(R"({"result":{"z":{"oid":"1"},"a":{"oid":"2"},"m":{"oid":"3"}}})");
  // Sorting the members by name would give 231 instead of 123.
  ASSERT_EQ(a->result.size(), 3u);
  EXPECT_EQ(std::string(a->result[0].oid) + std::string(a->result[1].oid) + std::string(a->result[2].oid), "123");
}

// The items' texts belong to the answer: they outlive the text it was read from and
// stay valid where the answer is moved to, whatever the escapes and nested values made
// of them.
TEST(JsonLenient, ResultTextsLiveWithTheAnswer) {
  std::string body = R"({"cmd":"snmpget","result":{)";
  // The items rotate through three kinds of value: a string with escapes, an array with blanks and
  // a plain number. The first two differ from their spelling in the body, so their texts cannot
  // simply point into it.
  for (int i = 0; i < 300; ++i) {
    if (i) body += ',';
    const std::string n = std::to_string(i);
    body += "\"m" + n + "\":{\"oid\":\".4.16.8.1.7.2." + n + ".0\",";
    body += i % 3 == 0   ? "\"value\":\"\\u041f\\u00e9\\n\\/" + n + "\","
            : i % 3 == 1 ? "\"value\":[ 1 , { \"k\" : \"\\u0001\" } ],"
                         : "\"value\":" + n + ",";
    body += "\"status\":\"OK\"}";
  }
  body += "}}";
  std::optional<TJsonAnswer> read = JsonParseAnswer(body);
  ASSERT_TRUE(read);
  // The length does not change, so the string's buffer is overwritten in place and an item still
  // pointing into it would read x.
  body.assign(body.size(), 'x');  // the text is gone
  std::vector<TJsonAnswer> moved;
  moved.push_back(std::move(*read));
  // Destroys the object that was moved from, so texts tied to its address would be lost too.
  read.reset();
  const TJsonAnswer& a = moved.back();
  ASSERT_EQ(a.result.size(), 300u);
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    const TJsonResultItem& m = a.result[std::size_t(i)];
    EXPECT_EQ(m.oid, ".4.16.8.1.7.2." + n + ".0");
    EXPECT_EQ(m.value, i % 3 == 0 ? "\xD0\x9F\xC3\xA9\n/" + n : i % 3 == 1 ? "[1,{\"k\":\"\\u0001\"}]" : n) << i;
    EXPECT_EQ(m.status, "OK");
  }
}

// The elements of "boards" and "ports" read flat give what the tree gives: which are
// objects, and each member's text and numbers, whatever the kinds of the values, nested
// ones and repeated names included.
TEST(JsonLenient, ListedArraysReadLikeTheTree) {
  // The bodies repeat names on purpose: in "slot":2,"slot":3 the later value counts, and "boards"
  // changes between a number, an array and an object, so an earlier reading has to be replaced.
  // Elements that are no objects still take a place in the list.
  const char* bodies[] = {
      R"({"cmd":"board","boards":[{"slot":1,"present":true,"variant":"3x","name":"NX-01","comment":"",
          "alarm":0,"last_alarm":"\u041f\u0430\"","last_alarm_time":1700000000},
          5, [1,{"slot":2}], null, {},
          {"slot":"7","present":"true","variant":2.75,"name":{"b":1,"a":[2.50,-0,1e5,"x"],"b":3},
           "comment":[],"alarm":-3,"last_alarm":null,"last_alarm_time":18446744073709551615},
          {"slot":2,"slot":3,"name":"a","name":{"n":[]},"alarm":-1e300}]})",
      R"({"boards":[{"alarm":1e400}]})",
      R"({"cmd":"portstat","ports":[{"slot":1,"status":11,"BcRx":"18446744073709551615","McRx":" +12x",
          "UcRx":-4,"BcTx":1.9,"McTx":true,"UcTx":"","BadCRC":{"k":1},"collisions":[1]},"x",
          {"status":"9","BcRx":18446744073709551615,"BcRx":7}]})",
      R"({"boards":5,"boards":[{"slot":4}],"ports":[],"cmd":"x"})",
      R"({"boards":[{"slot":4}],"boards":{"slot":5},"ports":[[],[[{}]],{"slot":1}]})",
      R"({"inner":{"boards":[{"slot":1}]},"ports":"none"})",
  };
  for (const char* body : bodies) {
    const std::optional<TJson> tree = JsonParseObject(body);
    const std::optional<TJsonAnswer> answer = JsonParseAnswer(body);
    ASSERT_EQ(tree.has_value(), answer.has_value()) << body;
    if (!tree) continue;  // 1e400 is no number either way
    for (std::string_view name : kJsonListed) {
      const TJson* want = JFind(*tree, name);
      const std::span<const TJsonListElem> got = answer->list(name);
      if (!want || !want->is_array()) {
        // With no array in the tree, top must not show one under that name either.
        EXPECT_TRUE(JFind(answer->top, name) == nullptr || !JFind(answer->top, name)->is_array()) << body;
        continue;
      }
      ASSERT_EQ(got.size(), want->size()) << body << " " << name;
      for (std::size_t i = 0; i < got.size(); ++i) {
        const TJson& w = (*want)[i];
        EXPECT_EQ(got[i].object, w.is_object()) << body << " " << name << " #" << i;
        // A name that occurs nowhere is tried on every element, so the lookup must also give null
        // for numbers, arrays and empty objects.
        std::vector<std::string> keys = {"missing"};
        if (w.is_object())
          for (const auto& m : w.items()) keys.push_back(m.key());
        for (const std::string& key : keys) {
          const TJson* tv = JFind(w, key);
          const TJsonFlat* fv = answer->member(got[i], key);
          // Presence is compared apart from the text, because a null value and a missing member
          // both read as empty text.
          EXPECT_EQ(fv != nullptr, tv != nullptr) << body << " #" << i << " " << key;
          EXPECT_EQ(JText(fv), JText(tv)) << body << " #" << i << " " << key;
          EXPECT_EQ(JInt(fv), JInt(tv)) << body << " #" << i << " " << key;
          EXPECT_EQ(JUInt(fv), JUInt(tv)) << body << " #" << i << " " << key;
        }
      }
    }
  }
  // The texts stay with the answer when it moves.
  std::string body = R"({"boards":[{"name":"VQ-220 long board name","comment":{"x":[1]}}]})";
  std::optional<TJsonAnswer> read = JsonParseAnswer(body);
  body.assign(body.size(), 'x');
  ASSERT_TRUE(read);
  const TJsonAnswer moved = std::move(*read);
  read.reset();
  ASSERT_EQ(moved.list("boards").size(), 1u);
  EXPECT_EQ(JText(moved.member(moved.list("boards")[0], "name")), "VQ-220 long board name");
  // A nested value is stored as text of its own and must survive the move as well.
  EXPECT_EQ(JText(moved.member(moved.list("boards")[0], "comment")), "{\"x\":[1]}");
}

// The answer reader and the library's strict parser agree on what is an answer and on
// what it holds: the texts at the edges of the grammar (marks, escapes, UTF-8, numbers,
// the end of the text).
TEST(JsonLenient, AnswerReaderAgreesWithTheStrictParser) {
  using namespace std::string_literals;
  // No expected outcome is written down: the tree reader decides, and the answer reader has to
  // accept or refuse the same texts. The s suffix is needed where a text holds a zero byte, since
  // a plain literal would end there.
  const std::string texts[] = {
      "\xEF\xBB\xBF{\"a\":1}", "\xEF\xBB{\"a\":1}", " \xEF\xBB\xBF{}", "{}\0 trailing"s, "{\"a\":\0}"s,
      "{\"a\":\"x\0y\"}"s, "{\"a\":\"\t\"}", "{\"a\":\"\\t\\b\\f\\n\\r\\/\\\\\\\"\"}", "{\"a\":\"\\x\"}",
      "{\"a\":\"\\u00e9\\u0000\\uFFFF\"}", "{\"a\":\"\\u12\"}", "{\"a\":\"\\ud83d\\ude00\"}", "{\"a\":\"\\ud83d\"}",
      "{\"a\":\"\\ud83dx\"}", "{\"a\":\"\\ud83d\\u0041\"}", "{\"a\":\"\\ude00\"}",
      "{\"a\":\"\xC2\xA0\xD0\xAF\"}", "{\"a\":\"\xC0\x80\"}", "{\"a\":\"\xC1\xBF\"}", "{\"a\":\"\xE0\x80\x80\"}",
      "{\"a\":\"\xE0\xA0\x80\"}", "{\"a\":\"\xED\x9F\xBF\"}", "{\"a\":\"\xED\xA0\x80\"}", "{\"a\":\"\xEF\xBF\xBF\"}",
      "{\"a\":\"\xF0\x8F\xBF\xBF\"}", "{\"a\":\"\xF0\x90\x80\x80\"}", "{\"a\":\"\xF4\x8F\xBF\xBF\"}",
      "{\"a\":\"\xF4\x90\x80\x80\"}", "{\"a\":\"\xF5\x80\x80\x80\"}", "{\"a\":\"\xE2\x82\"}", "{\"a\":\"\x80\"}",
      "{\"a\":0}", "{\"a\":-0}", "{\"a\":01}", "{\"a\":1.}", "{\"a\":.5}", "{\"a\":-}", "{\"a\":+1}", "{\"a\":1e5}",
      "{\"a\":1E+2}", "{\"a\":-1e-2}", "{\"a\":2.50}", "{\"a\":1e}", "{\"a\":18446744073709551615}",
      "{\"a\":18446744073709551616}", "{\"a\":-9223372036854775808}", "{\"a\":-9223372036854775809}",
      "{\"a\":1e400}", "{\"a\":-1e400}", "{\"a\":1e-400}", "{\"a\":true,\"b\":false,\"c\":null}", "{\"a\":tru}",
      "{\"a\":nul}", "{\"a\":truex}", "{\"a\":[]}", "{\"a\":[,]}", "{\"a\":[1,]}", "{\"a\":[1 2]}", "{\"a\":{}}",
      "{\"a\":1 \"b\":2}", "{\"a\" 1}", "{\"a\":1,\"a\":2,\"b\":[{\"a\":{}}]}", "{1:2}", "\t\r\n{ \"a\" : [ 1 , {} ] }\n",
      "{\"a\":1}x", "{\"a\":1}}", "{\"result\":{\"m\":{\"oid\":\"1\",\"value\":-1.5e3}},\"cmd\":\"snmpget\"}",
      "{\"result\":{\"m\":{\"oid\":\"\\u041f\"}", "{\"a\":\"unterminated}",
      // repeated names: the first place, the last value, whatever the kinds of the values
      "{\"a\":{\"x\":1},\"b\":2,\"a\":[3,{\"y\":[]}],\"a\":{\"z\":{\"a\":1,\"a\":[2]}},\"c\":{}}",
      "{\"p\":[{\"s\":1,\"t\":2,\"s\":3},[[],[{}]],{\"k\":{\"k\":{\"k\":null}}}],\"q\":[],\"p\":[1]}",
      "{\"result\":{\"m\":{\"oid\":\"1\"}},\"x\":{\"result\":{\"n\":{}}},\"result\":5}",
  };
  // Containers of many members, nested.
  std::string wide = "{\"ports\":[";
  for (int p = 0; p < 40; ++p) {
    wide += p ? ",{" : "{";
    // k % 20 makes the names k0 to k4 occur twice among 25 members, and the later value must win:
    // for p = 2, k0 is first 0 and then 2 * 20 = 40.
    for (int k = 0; k < 25; ++k) wide += (k ? ",\"k" : "\"k") + std::to_string(k % 20) + "\":" + std::to_string(p * k);
    wide += ",\"list\":[" + std::string(p % 3 ? "1,[2,3],{\"a\":[]}" : "") + "]}";
  }
  wide += "],\"cmd\":\"portstat\"}";
  std::vector<std::string> all(std::begin(texts), std::end(texts));
  all.push_back(wide);
  // Long strings with one byte that ends a plain run at every place of the first 40, in
  // a value and in a name: an escape, a letter of two bytes, a stray continuation byte,
  // a control character, DEL (plain), a quote ending the string, the end of the text.
  for (const std::string stop : {"\\\"", "\\\\", "\xD0\xAF", "\x80", "\x01", "\x7F", "\""}) {
    // Shifting the byte one place at a time catches a reader that scans in blocks and misses it at
    // a block's edge. At least one b always follows, so the bare quote leaves stray letters behind
    // the string.
    for (std::size_t at = 0; at < 40; ++at) {
      const std::string text = std::string(at, 'a') + stop + std::string(40 - at, 'b');
      all.push_back("{\"v\":\"" + text + "\",\"w\":1}");
      all.push_back("{\"" + text + "\":1}");
    }
  }
  // Strings of 0 to 39 letters with no closing quote: the scan must stop at the end of the text
  // and not read on.
  for (std::size_t n = 0; n < 40; ++n) all.push_back("{\"v\":\"" + std::string(n, 'c'));
  for (const std::string& text : all) {
    const std::optional<TJson> tree = JsonParseObject(text);
    const std::optional<TJsonAnswer> answer = JsonParseAnswer(text);
    // Checked before either value is used; where both refuse the text there is nothing left to
    // compare.
    ASSERT_EQ(tree.has_value(), answer.has_value()) << text;
    if (!tree) continue;
    TJson rest = *tree;
    const TJson* result = JFind(rest, "result");
    if (result && result->is_object()) rest["result"] = TJson::object();
    for (std::string_view name : kJsonListed) {
      // Listed arrays are emptied like "result", but a listed name holding another kind of value
      // stays in top and is compared whole.
      const TJson* listed = JFind(rest, name);
      if (listed && listed->is_array()) rest[std::string(name)] = TJson::array();
    }
    EXPECT_EQ(answer->top, rest) << text;
  }
  // A value of the streamed result keeps its number as the answer wrote it.
  const auto a = JsonParseAnswer(R"({"result":{"m":{"oid":"1","value":2.50,"status":-7}}})");
  ASSERT_TRUE(a && a->result.size() == 1);
  // The spelling is kept, so 2.50 does not become 2.5; a caller comparing item values as text has
  // to allow for that.
  EXPECT_EQ(a->result[0].value, "2.50");
  EXPECT_EQ(a->result[0].status, "-7");
}
