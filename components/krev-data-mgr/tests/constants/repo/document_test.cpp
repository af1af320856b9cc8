/*
 * Checks how a constants document is parsed and how one build's file is fetched. The parser is
 * compared with CPython's json module over a table of valid and broken texts, then tested directly
 * for member order, repeated names and the nesting limit. The fetch tests put a scripted client in
 * front of the same parser and check the route, the error kind and the single log event that names
 * the failed step. A document may be any JSON value, null included, so success is told by the
 * presence of a result and not by its content.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/scripted_rest_client.hpp"
#include "krev_data_mgr/constants/build_file.hpp"
#include "python_json.hpp"
#include "qh_test_log/capture.hpp"

namespace krev_data_mgr::constants {
namespace {

using testing::reply;
using testing::ScriptedRestClient;

// Our document in the judge's canonical form (python_json.hpp).
nlohmann::json canonical(const ConstantsDocument& value) {
  // Member order would be lost in a plain nlohmann::json object, which sorts its names, so an
  // object becomes a tagged list of pairs: {"b":1,"a":2} turns into {"o":[["b",1],["a",2]]}. Two
  // documents then compare equal only if their order agrees too.
  if (value.is_object()) {
    nlohmann::json members = nlohmann::json::array();
    for (const auto& [name, member] : value.items()) members.push_back({name, canonical(member)});
    return {{"o", members}};
  }
  // Arrays get a tag of their own, so an array of pairs cannot be mistaken for the members of an
  // object.
  if (value.is_array()) {
    nlohmann::json items = nlohmann::json::array();
    for (const auto& item : value) items.push_back(canonical(item));
    return {{"a", items}};
  }
  // Scalars pass through text to get from the document's JSON type to the plain one.
  return nlohmann::json::parse(value.dump());
}

// An object beyond the size that is scanned for repeats, with names repeated early, late and next to each other.
std::string many_members_with_repeats() {
  std::string text = "{";
  // Writes k0 to k39, each with a trailing comma, so the repeats can follow directly. After
  // parsing 41 names remain: k5, k0 and k39 keep their places but hold "five", [0] and {"k39":39},
  // and "new" comes last.
  for (int i = 0; i < 40; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  return text + "\"k5\":\"five\",\"k0\":[0],\"k39\":null,\"k39\":{\"k39\":39},\"new\":1}";
}

const std::vector<std::string>& document_texts() {
  // The rows carry no expected verdict, because Python decides at run time. They cover trailing
  // content, blank input, a leading byte order mark, number range and syntax, control characters,
  // invalid UTF-8 and repeated names. Being static, the vector outlives the returned reference.
  static const std::vector<std::string> texts = {
      "{\"b\":1,\"a\":2} \n\t\r",
      "null",
      "[]",
      "5",
      " \"text\" ",
      "{\"b\":1} {}",
      "",
      "   ",
      "\xEF\xBB\xBF{}",
      "1.0",
      "1e2",
      "-0",
      "18446744073709551616",
      "[1e-400,-1e308,0.1]",
      "1e400",
      "[-1e400]",
      "{\"a\":1,\"b\":2,\"a\":3}",
      "{\"z\":{\"y\":[true,false,null],\"x\":{}},\"w\":[[],[{}]]}",
      "[1,2,",
      "[1,]",
      "{,}",
      "{\"a\" 1}",
      "{\"a\":NaN}",
      "Infinity",
      "tru",
      "01",
      "1.",
      ".5",
      "-",
      "\"a\x01\"",
      "\"\\u00e9\\ud83d\\ude00\\/\"",
      "\"\xFF\"",
      "\"\xC3\xA9\"",
      "\f1",
      "1\v",
      "{\"\":0}",
      many_members_with_repeats(),
  };
  return texts;
}

TEST(ConstantsDocument, AgreesWithCPythonOnValidityAndContent) {
  const auto& texts = document_texts();
  // With false the judge returns whole documents in the canonical form; the manifest tests pass
  // true and get entry triples back.
  const auto verdicts = testing::python_json_verdicts(texts, false);
  // The loop indexes both lists together, so a short answer has to stop the test here.
  ASSERT_EQ(verdicts.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    const auto document = parse_constants_document(texts[i]);
    // Validity has to agree first, since the content comparison below reads both values.
    ASSERT_EQ(document.has_value(), verdicts[i].has_value()) << (document ? document->dump() : document.error());
    if (document) {
      EXPECT_EQ(canonical(*document), *verdicts[i]);
    }
  }
}

TEST(ConstantsDocument, KeepsMemberOrderAndAnyKindOfValue) {
  EXPECT_EQ(parse_constants_document("{\"b\":1,\"a\":{\"d\":[],\"c\":2}}  \n\n")->dump(),
            "{\"b\":1,\"a\":{\"d\":[],\"c\":2}}");
  // A repeated name keeps its first place and takes the last value.
  EXPECT_EQ(parse_constants_document("{\"a\":1,\"b\":2,\"a\":3}")->dump(), "{\"a\":3,\"b\":2}");
  // A null document is a parsed value and not an error.
  EXPECT_TRUE(parse_constants_document("null")->is_null());
  EXPECT_EQ(parse_constants_document("[]")->dump(), "[]");
  EXPECT_EQ(parse_constants_document("5")->dump(), "5");
}

TEST(ConstantsDocument, RefusesDeepNestingWithoutRecursing) {
  // For example, nested(3) gives "[[[]]]", which is three levels deep.
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // The limit itself is still accepted, and one level more is refused.
  EXPECT_TRUE(parse_constants_document(nested(MAX_CONSTANTS_JSON_DEPTH)).has_value());
  EXPECT_FALSE(parse_constants_document(nested(MAX_CONSTANTS_JSON_DEPTH + 1)).has_value());
  const auto deep = parse_constants_document(nested(100000));
  ASSERT_FALSE(deep.has_value());
  EXPECT_NE(deep.error().find("nesting"), std::string::npos);
  std::string objects;
  // These objects are never closed, so the text is invalid at any limit. What counts is that the
  // call returns an error instead of running out of stack.
  for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
  EXPECT_FALSE(parse_constants_document(objects).has_value());
}

TEST(ConstantsBuildFile, FetchesTheBuildsDocumentByItsPlainNumber) {
  // The client answers in this order, one reply per request. The third reply repeats the first,
  // for the second request of the same build.
  ScriptedRestClient client({reply(200, "{\"b\":1,\"a\":2}"), reply(200, "null"), reply(200, "{\"b\":1,\"a\":2}")});
  qh_test::LogCapture log({"krev_data_mgr::constants"});
  // This is the largest 32-bit build number, which must appear in the path with all its digits and
  // no sign.
  const auto first = fetch_constants_build(client, 4294967295u);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->dump(), "{\"b\":1,\"a\":2}");
  EXPECT_TRUE(fetch_constants_build(client, 0)->is_null());
  // Nothing is remembered: the same build is asked for again.
  EXPECT_TRUE(fetch_constants_build(client, 4294967295u).has_value());
  EXPECT_EQ(client.routes(), (std::vector<std::string>{
                                 "/repos/owner/krev-constants/contents/data/versions/4294967295.json?ref=heads/main",
                                 "/repos/owner/krev-constants/contents/data/versions/0.json?ref=heads/main",
                                 "/repos/owner/krev-constants/contents/data/versions/4294967295.json?ref=heads/main"}));
  EXPECT_TRUE(log.events().empty());
}

TEST(ConstantsBuildFile, LogsEachFailureOnceWithItsStep) {
  struct Case {
    testing::ScriptedAnswer answer;
    ConstantsFetchError::Kind kind;
    std::string message;
  };
  // The step in the message follows how far the request got: the status, then the body, then the
  // parse. An empty body with status 200 is therefore a parse failure, as is valid JSON with more
  // text after it.
  const std::vector<Case> cases = {
      {reply(404), ConstantsFetchError::Kind::HttpStatus, "fetching constants build"},
      {reply(403, "", {{"x-ratelimit-remaining", "0"}}), ConstantsFetchError::Kind::RateLimited,
       "fetching constants build"},
      {testing::broken_body(200, "{", "cut"), ConstantsFetchError::Kind::Network, "reading constants build body"},
      {reply(200, ""), ConstantsFetchError::Kind::InvalidJson, "parsing constants build"},
      {reply(200, "{\"b\":1} {}"), ConstantsFetchError::Kind::InvalidJson, "parsing constants build"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ScriptedRestClient client({c.answer});
    qh_test::LogCapture log({"krev_data_mgr::constants"});
    const auto document = fetch_constants_build(client, 8123456);
    ASSERT_FALSE(document.has_value());
    EXPECT_EQ(document.error().kind(), c.kind);
    // Comparing the whole list also catches a second event for the same failure.
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{c.message + " host=api.test:8443 path=data/versions/8123456.json err=" +
                                       document.error().to_string()});
  }
}

}  // namespace
}  // namespace krev_data_mgr::constants
