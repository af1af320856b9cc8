// libFuzzer target: the op_prefs member of stored search settings. Preferences that read are written back
// as operator names and must read as the same preferences.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "quillhaven_config/index/search.hpp"
#include "quillhaven_config/query/vocabulary.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace index = quillhaven_config::index;
  const auto prefs = index::read_operator_preferences(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!prefs) {
    if (prefs.error().empty()) std::abort();
    return 0;
  }
  nlohmann::json written = nlohmann::json::object();
  for (const auto& [field, op] : *prefs) written[field] = std::string(quillhaven_config::query::query_op_name(op));
  const auto again = index::read_operator_preferences(written.dump());
  if (!again || *again != *prefs) std::abort();
  return 0;
}
