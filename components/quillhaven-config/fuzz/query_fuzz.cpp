// libFuzzer target: any text given to the query parser gives a tree or an error. An accepted tree
// renders as text that parses to the same tree and renders to itself again, and compiles (plainly and in
// the indexed form) to SQL whose only placeholders are the values it binds.
#include "quillhaven_config/query/parse.hpp"
#include "quillhaven_config/query/render.hpp"
#include "quillhaven_config/query/sql.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace query = quillhaven_config::query;
  constexpr query::Instant now{1717200000, 0};
  const auto parsed = query::parse_query(std::string_view(reinterpret_cast<const char*>(data), size), now);
  if (!parsed) {
    (void)parsed.error().to_string();
    return 0;
  }
  // The empty query renders as "()", which reads as no query; its text form is the empty text.
  const auto* all = std::get_if<query::QueryExpr::And>(&parsed->node);
  if (all != nullptr && all->items.empty()) return 0;
  const std::string text = query::to_text(*parsed);
  const auto reparsed = query::parse_query(text, now);
  if (!reparsed || !(*reparsed == *parsed) || query::to_text(*reparsed) != text) std::abort();

  const query::MapNameEntry maps[] = {{"spaces/20_strait", "Strait"}};
  query::QueryBuilder builder;
  query::push_sql(*parsed, builder, maps);
  if (static_cast<std::size_t>(std::ranges::count(builder.sql(), '?')) != builder.args().size()) std::abort();

  // The indexed form, both with every term's battles listed and with none.
  for (const bool listed : {false, true}) {
    query::QueryBuilder indexed;
    query::push_indexed_sql(*parsed, indexed, maps, [&](const std::string&) -> std::optional<std::string> {
      if (!listed) return std::nullopt;
      return "[1]";
    });
    if (static_cast<std::size_t>(std::ranges::count(indexed.sql(), '?')) != indexed.args().size()) std::abort();
  }
  (void)query::indexed_text_terms(*parsed);
  (void)query::indexed_players(*parsed);
  return 0;
}
