/*
 * Checks the path from a raw game params file to records: undo the storage layers, unpickle,
 * choose the dictionary that holds the parameters, then build each record. The inputs are pickles
 * written by Python, so the decoder faces bytes it did not produce itself. A broken layer or root
 * shape fails the whole load, while a bad single parameter is dropped and counted. The last test
 * carries decoded texts on into the cache.
 */
#include "dovuzeruro/game_params/decode.hpp"

#include "dovuzeruro/game_params/cache.hpp"

#include <gtest/gtest.h>

#include "python.hpp"

namespace dovuzeruro::game_params {
namespace {

using testing::game_params_files;
using testing::run_python_each;

// The update with kw runs last, so a keyword such as group=1 overrides or adds a field of the
// small default record.
const std::string kPrelude = R"(
def param(t, idx, i, **kw):
    d = {"typeinfo": {"nation": "USA", "species": None, "type": t}, "id": i, "index": idx, "name": idx + "_N"}
    d.update(kw)
    return d
ach = lambda idx, i, **kw: param("Achievement", idx, i, **kw)
)";

TEST(GameParamsDecode, ChoosesTheParameterDictionaryByRootShape) {
  struct Case {
    const char* root;
    const char* error;  // null: success with `count` records
    std::size_t count;
  };
  // A list or tuple root stands for its first element, so trailing items are ignored and an empty
  // one has nothing to use.
  const Case cases[] = {
      {R"({"": [ach("A", 1)]})", "game params is not a dict", 0},
      {R"({"": {}, "x": ach("A", 1)})", nullptr, 0},
      {R"({"": {"a": ach("A", 1)}})", nullptr, 1},
      {R"({"a": ach("A", 1), "b": ach("B", 2)})", nullptr, 2},
      {R"([{"a": ach("A", 1)}, 5, "x"])", nullptr, 1},
      {R"([])", "First element of GameParams list is not a dictionary", 0},
      {R"([5])", "First element of GameParams list is not a dictionary", 0},
      {R"(({"a": ach("A", 1)},))", nullptr, 1},
      {R"(())", "First element of GameParams tuple is not a dictionary", 0},
      {R"("abc")", "Root game params is not a dict, list, or tuple", 0},
      {R"(5)", "Root game params is not a dict, list, or tuple", 0},
  };
  std::vector<std::string> roots;
  for (const auto& c : cases) roots.emplace_back(c.root);
  // files[i] belongs to cases[i]; the 2 is the pickle protocol.
  const auto files = game_params_files(roots, 2, kPrelude);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.root);
    auto result = unpickle_game_params(files[i]);
    if (c.error != nullptr) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().kind, GameDataError::Kind::InvalidGameParamsData);
      EXPECT_EQ(result.error().message, c.error);
    } else {
      ASSERT_TRUE(result.has_value()) << result.error().to_string();
      EXPECT_EQ(result->size(), c.count);
    }
  }
}

TEST(GameParamsDecode, RejectsBrokenStorageLayers) {
  struct Case {
    const char* name;
    std::string script;
  };
  // A valid file is a pickle, compressed with zlib and then byte-reversed, and the rows break that
  // at different points. The truncated row cuts six bytes before reversing, which takes the four
  // checksum bytes and the last two of the deflate data. The row with b'N' leaves a byte behind
  // the pickle's end marker, and the cyclic row is a list that contains itself.
  const Case cases[] = {
      {"empty file", "pass"},
      {"zlib in normal byte order", "sys.stdout.buffer.write(zlib.compress(pickle.dumps({})))"},
      {"raw deflate",
       "c = zlib.compressobj(wbits=-15); "
       "sys.stdout.buffer.write((c.compress(pickle.dumps({})) + c.flush())[::-1])"},
      {"truncated stream", "sys.stdout.buffer.write(zlib.compress(pickle.dumps({'a': 1}))[:-6][::-1])"},
      {"pickle plus one byte", "sys.stdout.buffer.write(zlib.compress(pickle.dumps({}) + b'N')[::-1])"},
      {"cyclic pickle", "l = []; l.append(l); sys.stdout.buffer.write(zlib.compress(pickle.dumps(l))[::-1])"},
  };
  std::vector<std::string> scripts;
  for (const auto& c : cases) scripts.push_back("import pickle, sys, zlib\n" + c.script);
  const auto files = run_python_each(scripts);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    auto result = unpickle_game_params(files[i]);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, GameDataError::Kind::Pickle) << result.error().to_string();
  }
}

TEST(GameParamsDecode, DropsFailedParametersAndKeepsTheirNeighbours) {
  std::vector<std::string> scripts;
  // Protocols differ in how they encode strings and framing, so the same dictionary must load
  // alike from each.
  for (int protocol : {0, 2, 4, 5}) {
    scripts.push_back(testing::game_params_script(
        R"({"a": ach("PA", 1), "b": ach("PB", 2, group=1), "c": ach("PC", 3), "d": None, "e": 7})", protocol,
        kPrelude));
  }
  for (const auto& file : run_python_each(scripts)) {
    auto load = unpickle_game_params_report(file);
    ASSERT_TRUE(load.has_value());
    ASSERT_EQ(load->params.size(), 2U);
    EXPECT_EQ(load->params[0].index, "PA");
    EXPECT_EQ(load->params[1].index, "PC");
    // The five entries split into two records, two failures and d, whose None is skipped without
    // counting as a failure: 2 + 2 + 1.
    EXPECT_EQ(load->entries, 5U);
    EXPECT_EQ(load->failed, 2U);
    EXPECT_EQ(
        load->first_failures,
        (std::vector<std::string>{"group is not a bool", "Params root level dictionary values are not dictionaries"}));
    EXPECT_TRUE(load->cacheable());
  }
}

TEST(GameParamsDecode, ADictionaryThatYieldsNothingIsNotCacheable) {
  const auto files = game_params_files({R"({"b": ach("PB", 2, group=1)})", "{}"}, 2, kPrelude);
  auto none = unpickle_game_params_report(files[0]);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->params.empty());
  // The lone entry failed, and caching that would store an empty result; the empty dictionary
  // below lost nothing and may be cached.
  EXPECT_FALSE(none->cacheable());

  auto empty = unpickle_game_params_report(files[1]);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->cacheable());
}

TEST(GameParamsDecode, TextsReachTheCacheAsUtf8) {
  // CPython keeps a lone surrogate and writes it in its three-byte form, which the cache refuses as
  // text: it arrives as U+FFFD, and the cache takes the records.
  std::vector<std::string> scripts;
  for (int protocol : {0, 2, 4}) {
    scripts.push_back(testing::game_params_script(R"({"a": ach("PA", 1, name="R\udc80k")})", protocol, kPrelude));
  }
  // A text that is not UTF-8 at all fails the decode, as it fails CPython's.
  scripts.push_back(
      "import pickle, sys, zlib\n"
      "sys.stdout.buffer.write(zlib.compress(pickle.dumps({'a': 'zz'}, 2).replace(b'zz', b'\\xc0\\xaf'))[::-1])");
  // The broken script comes last, and the loop below stops one short of it. Its replacement bytes
  // C0 AF are as long as zz, so the length stored in the pickle still fits and only the text is
  // invalid.
  const auto files = run_python_each(scripts);
  for (std::size_t i = 0; i + 1 < files.size(); ++i) {
    SCOPED_TRACE(i);
    auto params = unpickle_game_params(files[i]);
    ASSERT_TRUE(params.has_value()) << params.error().to_string();
    ASSERT_EQ(params->size(), 1U);
    EXPECT_EQ((*params)[0].name, "R\xEF\xBF\xBDk");
    auto cached = GameParamsCache::build(*params);
    ASSERT_TRUE(cached.has_value()) << cached.error().message;
    ASSERT_TRUE(GameParamsCache::validate(*cached).has_value());
  }
  auto broken = unpickle_game_params(files.back());
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().kind, GameDataError::Kind::Pickle) << broken.error().to_string();
}

}  // namespace
}  // namespace dovuzeruro::game_params
