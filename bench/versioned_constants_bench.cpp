// A constants document of about 5 MB: read as an import reads it (parse, check VERSION.BUILD) and written
// in both forms the import stores. The yardstick is CPython's json.loads, then json.dumps compact and with
// indent=2, on the same text; this should take at most twice as long.
#include "quillhaven/data/versioned_constants/constants_files.hpp"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>

namespace {

namespace vc = quillhaven::data::versioned_constants;

// Name tables, id maps and nested records in the proportions of a real constants document.
std::string five_megabyte_document() {
  std::string text = R"({"VERSION":{"VERSION":"14.1","PATCH":0,"BUILD":12345},"TABLES":{)";
  for (int table = 0; table < 1530; ++table) {
    if (table > 0) text += ',';
    text += fmt::format(R"("TABLE_{}":{{"names":[)", table);
    for (int i = 0; i < 60; ++i) text += fmt::format(R"({}"FIELD_NAME_{}_{}")", i ? "," : "", table, i);
    text += R"(],"ids":{)";
    for (int i = 0; i < 60; ++i) text += fmt::format(R"({}"{}":{})", i ? "," : "", 1000 * table + i, i * 37 % 101);
    text += R"(},"records":[)";
    for (int i = 0; i < 20; ++i) {
      text += fmt::format(R"({}{{"id":{},"flag":{},"ratio":{}.25,"label":"record {} of table {}"}})", i ? "," : "", i,
                          i % 2 ? "true" : "false", i, i, table);
    }
    text += "]}";
  }
  text += "}}";
  return text;
}

void BM_ParseAndStoreBothForms(benchmark::State& state) {
  const auto text = five_megabyte_document();
  for (auto _ : state) {
    auto parsed = vc::parse_constants_text(text);
    if (!parsed) state.SkipWithError("the generated document did not parse");
    auto compact = vc::compact_json(parsed->document);
    auto indented = vc::indented_json(parsed->document);
    benchmark::DoNotOptimize(compact);
    benchmark::DoNotOptimize(indented);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.counters["document_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseAndStoreBothForms)->Unit(benchmark::kMillisecond);

}  // namespace
