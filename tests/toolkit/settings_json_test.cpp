#include "toolkit/settings_json.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace quendle::toolkit {
namespace {

TEST(SettingsJson, WritesOneSortedLineWithHtmlCharactersEscaped) {
  SettingsMap values{
      {"SelectedDeviceName", std::string("Mic <1> & co")},
      {"RecordBind", std::vector<int64_t>{162, 56}},
      {"OnlyLoL", true},
  };
  EXPECT_EQ(EncodeSettings(values),
            "{\"OnlyLoL\":true,\"RecordBind\":[162,56],"
            "\"SelectedDeviceName\":\"Mic \\u003c1\\u003e \\u0026 co\"}\n");
  EXPECT_EQ(EncodeSettings({}), "{}\n");
}

TEST(SettingsJson, WritesEveryKindOfValue) {
  SettingsMap values{
      {"a<b", std::string("\"q\" \\ é")},  // keys are escaped like texts; UTF-8 stays raw
      {"bools", std::vector<bool>{true, false}},
      {"double", 2.5},
      {"doubles", std::vector<double>{1.5, 56.0}},
      {"empty", EmptyList{}},
      {"int", int64_t{-9007199254740993}},
      {"raw", RawJson{R"({"x":[1,"<"],"y":null})"}},
      {"raw bad", RawJson{"{not json"}},
      {"texts", std::vector<std::string>{"a", ">"}},
  };
  EXPECT_EQ(EncodeSettings(values),
            R"({"a\u003cb":"\"q\" \\ é","bools":[true,false],"double":2.5,)"
            R"("doubles":[1.5,56],"empty":[],"int":-9007199254740993,)"
            R"("raw":{"x":[1,"\u003c"],"y":null},"raw bad":null,"texts":["a","\u003e"]})"
            "\n");
}

TEST(SettingsJson, ReadsEachKindAsTheStoreTypesIt) {
  struct Case {
    const char* json;
    Value expected;
  };
  const Case cases[] = {
      {"true", true},
      {"56", 56.0},
      {"-3", -3.0},
      {"56.9", 56.9},
      {"18446744073709551615", 18446744073709551615.0},
      {R"("Mic \u003c1\u003e")", std::string("Mic <1>")},
      {"[162,56]", std::vector<double>{162, 56}},
      {"[56.9]", std::vector<double>{56.9}},
      {R"(["a","b"])", std::vector<std::string>{"a", "b"}},
      {"[false,true]", std::vector<bool>{false, true}},
      {"[]", EmptyList{}},
      {R"([1,"a"])", RawJson{R"([1,"a"])"}},
      {R"(["a",1])", RawJson{R"(["a",1])"}},
      {"[[1],[2]]", RawJson{"[[1],[2]]"}},
      {"[null]", RawJson{"[null]"}},
      {"[{}]", RawJson{"[{}]"}},
      {"null", RawJson{"null"}},
      {R"({ "b" : [ 1 , 2.0 ] , "a" : {} })", RawJson{R"({"a":{},"b":[1,2.0]})"}},
  };
  for (const Case& c : cases) {
    auto decoded = DecodeSettings(std::string(R"({"k":)") + c.json + "}");
    ASSERT_TRUE(decoded) << c.json << ": " << decoded.error().Message();
    ASSERT_EQ(decoded->size(), 1u) << c.json;
    EXPECT_EQ(decoded->at("k"), c.expected) << c.json;
  }
}

TEST(SettingsJson, RefusesTextsThatAreNotOneObject) {
  struct Case {
    std::string text;
    std::string reason;  // part of the error text
  };
  const Case cases[] = {
      {"", "parse error"},
      {"{\"OnlyLoL\":tru", "parse error"},
      {"{} {}", "parse error"},
      {"[1,2]", "holds a JSON array"},
      {"56", "holds a JSON number"},
      {"\"text\"", "holds a JSON string"},
      {"null", "holds a JSON null"},
      // Deep enough to overflow the stack of the JSON parser if it were handed to it.
      {"{\"a\":" + std::string(200000, '[') + std::string(200000, ']') + "}", "nested deeper"},
  };
  for (const Case& c : cases) {
    auto decoded = DecodeSettings(c.text);
    ASSERT_FALSE(decoded) << c.text.substr(0, 40);
    EXPECT_NE(decoded.error().Message().find(c.reason), std::string::npos)
        << decoded.error().Message();
  }
  // Brackets inside texts do not count as nesting.
  EXPECT_TRUE(DecodeSettings("{\"a\":\"" + std::string(500, '[') + "\"}"));
}

TEST(SettingsJson, WritesWholeNumbersAsIntegersAndOthersAsTheyAre) {
  struct Case {
    double number;
    const char* json;
  };
  const Case cases[] = {
      {162.0, "162"},
      {-3.0, "-3"},
      {0.0, "0"},
      {-0.0, "-0.0"},
      {56.9, "56.9"},
      {1e15, "1000000000000000"},
      {-9223372036854775808.0, "-9223372036854775808"},
      {9223372036854775808.0, "9.223372036854776e+18"},
      {1e300, "1e+300"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeSettings({{"k", c.number}}), std::string(R"({"k":)") + c.json + "}\n")
        << c.json;
    EXPECT_EQ(EncodeSettings({{"k", std::vector<double>{c.number, 1.0}}}),
              std::string(R"({"k":[)") + c.json + ",1]}\n")
        << c.json;
  }
}

TEST(SettingsJson, AFileReadAndWrittenUnchangedKeepsItsIntegers) {
  auto decoded = DecodeSettings(R"({"RecordBind":[162,56],"OnlyLoL":true,"Gain":0.7,"N":3})");
  ASSERT_TRUE(decoded) << decoded.error().Message();
  EXPECT_EQ(EncodeSettings(*decoded),
            R"({"Gain":0.7,"N":3,"OnlyLoL":true,"RecordBind":[162,56]})" "\n");
}

TEST(SettingsJson, RawJsonComesBackAsItWasWritten) {
  const std::string text = R"({"Other":{"list":[1,"x",null],"n":null},"mixed":[true,1]})" "\n";
  auto decoded = DecodeSettings(text);
  ASSERT_TRUE(decoded) << decoded.error().Message();
  EXPECT_EQ(decoded->at("Other"), Value(RawJson{R"({"list":[1,"x",null],"n":null})"}));
  EXPECT_EQ(EncodeSettings(*decoded), text);
}

}  // namespace
}  // namespace quendle::toolkit
