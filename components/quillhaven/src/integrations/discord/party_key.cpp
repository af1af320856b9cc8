/*
 * Turns a battle's source into its key: an id as decimal text (42 gives "42"), or a path's file
 * name, empty when there is no usable one.
 */
#include "quillhaven/integrations/discord/party_key.hpp"

#include "krev_core/utf8.hpp"

namespace quillhaven::integrations::discord {

std::string party_key(const PartySource& source) {
  if (const auto* id = std::get_if<std::int64_t>(&source)) return std::to_string(*id);
  const std::filesystem::path name = std::get<std::filesystem::path>(source).filename();
  if (name.empty() || name == "." || name == "..") return {};
  return krev_core::utf8_lossy(name.native());
}

}  // namespace quillhaven::integrations::discord
