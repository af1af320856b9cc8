/*
 * Checks the conversion of pickled Python values to JSON. Python expressions are pickled by a real
 * interpreter, read back with the pickle reader and converted, and the dumped text or the error
 * message is compared. One value is built by hand, because it contains a cycle. The last test sets
 * small limits on depth and size to show that conversion stops instead of running away.
 */
#include "dovuzeruro/game_params/pickle_json.hpp"

#include <gtest/gtest.h>

#include "dovuzeruro/pickle/reader.hpp"
#include "python.hpp"

namespace dovuzeruro::game_params {
namespace {

// The values of Python expressions, pickled in one run.
std::vector<pickle::ValuePtr> values_from_python(const std::vector<std::string>& expressions) {
  // Each expression becomes a script of its own, so the results come back in the order of the
  // expressions.
  std::vector<std::string> scripts;
  for (const auto& e : expressions) {
    scripts.push_back("import pickle, sys\nsys.stdout.buffer.write(pickle.dumps(" + e + ", protocol=2))\n");
  }
  std::vector<pickle::ValuePtr> values;
  for (const auto& bytes : testing::run_python_each(scripts)) {
    auto v = pickle::read(bytes);
    // Throwing ends the test at once; skipping the value would shift the later ones against their
    // cases.
    if (!v) throw std::runtime_error(v.error().to_string());
    values.push_back(*v);
  }
  return values;
}

pickle::ValuePtr from_python(const std::string& expression) { return values_from_python({expression})[0]; }

TEST(PickleToJson, ConvertsEveryKind) {
  struct Case {
    const char* python;
    const char* json;  // null: fails with `error`
    const char* error;
  };
  // JSON keys are text and come out sorted. The integer key 7 becomes "7" and meets the text key,
  // whose value is kept. None and tuple keys are left out, yet a tuple key holding 2**64 still
  // fails, so a key's contents are checked even when it gives no member.
  const Case cases[] = {
      {"[-1, 2**63 - 1, None, True, 1.5, b'\\x00\\xff', 'x']", R"([-1,9223372036854775807,null,true,1.5,[0,255],"x"])",
       nullptr},
      {"{3: 'c', 1: 'a', 2: 'b'}", R"({"1":"a","2":"b","3":"c"})", nullptr},
      {"{None: 1, 'a': 2, (1, 2): 3}", R"({"a":2})", nullptr},
      {"{7: 'int', '7': 'text'}", R"({"7":"text"})", nullptr},
      {"{(1, 2), (3, 4)}", R"([[1,2],[3,4]])", nullptr},
      {"frozenset(['a'])", R"(["a"])", nullptr},
      {"{'k': 1.5}", R"({"k":1.5})", nullptr},
      {"[2**64]", nullptr, "not yet implemented: Int -> JSON"},
      {"{(2**64,): 1}", nullptr, "not yet implemented: Hashable int -> JSON"},
      {"[float('nan')]", nullptr, "invalid f64"},
      {"{float('inf'): 1}", nullptr, "invalid f64"},
  };
  std::vector<std::string> expressions;
  for (const auto& c : cases) expressions.emplace_back(c.python);
  const auto values = values_from_python(expressions);
  // Values and cases are matched by index.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.python);
    auto r = pickle_to_json(*values[i]);
    if (c.json == nullptr) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), c.error);
    } else {
      ASSERT_TRUE(r.has_value()) << r.error();
      EXPECT_EQ(r->dump(), c.json);
    }
  }
}

// JSON has no references, so the one list behind a and b is written out twice. The Namespace
// object appears as its attributes.
TEST(PickleToJson, ObjectsGiveTheirStateAndSharedValuesAreRepeated) {
  auto v =
      from_python("(lambda shared: {'a': shared, 'b': shared, 'o': __import__('argparse').Namespace(x=1)})([1, 2])");
  auto r = pickle_to_json(*v);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->dump(), R"({"a":[1,2],"b":[1,2],"o":{"x":1}})");
}

TEST(PickleToJson, FailsOnCyclesDepthAndBlowUp) {
  // The reader never hands out a cycle; a value built by hand can hold one.
  const pickle::Value* slot[1] = {nullptr};
  // The list looks at the slot array and does not copy it, so the pointer stored next closes the
  // loop: the list becomes its own only item. The slot must exist before the list and outlive it.
  const pickle::Value list(pickle::List{pickle::Items(slot, 1)});
  slot[0] = &list;
  auto cyclic = pickle_to_json(list);
  ASSERT_FALSE(cyclic.has_value());
  EXPECT_EQ(cyclic.error(), "recursive pickle value");

  // Forty levels of doubled sharing would expand to 2^40 nodes.
  const auto values = values_from_python(
      {"[[[[[1]]]]]", "(lambda f: f(f, 40))(lambda f, n: [1] if n == 0 else (lambda s: [s, s])(f(f, n - 1)))"});
  // Five nested lists against a depth limit of 3.
  auto deep = pickle_to_json(*values[0], PickleJsonLimits{3, 1000});
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error(), "pickle value nested too deeply");

  // The depth limit of 512 is well above the forty levels here, so it is the node limit that stops
  // the conversion.
  auto big = pickle_to_json(*values[1], PickleJsonLimits{512, 100000});
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(big.error(), "pickle value too large to convert");
}

}  // namespace
}  // namespace dovuzeruro::game_params
