#include <gtest/gtest.h>

#include "json_lenient.h"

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
  EXPECT_EQ(JUInt(JFind(j, "u")), UINT64_MAX);
  EXPECT_EQ(JUInt(JFind(j, "i")), 0u);
  EXPECT_EQ(JStr(TJson::array(), "k"), "");  // not an object: nothing found
}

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
  EXPECT_TRUE(JsonParseAnswer("{\"a\":" + deep + "}").has_value());
  EXPECT_TRUE(JsonParseAnswer("{\"result\":{\"m\":{\"value\":" + deep + "}}}").has_value());
}

TEST(JsonLenient, StreamedResultReadsLikeTheTree) {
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
    std::vector<TJsonResultItem> want;
    const TJson* result = JFind(*tree, "result");
    if (result && result->is_object()) {
      EXPECT_TRUE(JFind(answer->top, "result")->is_object());
      for (const auto& m : result->items()) {
        if (!m.value().is_object()) continue;
        want.push_back({JStr(m.value(), "oid"), JStr(m.value(), "value"), JStr(m.value(), "status")});
      }
    } else {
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
    if (result && result->is_object()) rest["result"] = TJson::object();
    EXPECT_EQ(answer->top, rest) << body;
  }
  // Answer order is kept.
  const auto a = JsonParseAnswer(R"({"result":{"z":{"oid":"1"},"a":{"oid":"2"},"m":{"oid":"3"}}})");
  ASSERT_EQ(a->result.size(), 3u);
  EXPECT_EQ(a->result[0].oid + a->result[1].oid + a->result[2].oid, "123");
}
