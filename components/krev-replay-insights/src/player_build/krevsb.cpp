/*
 * Encodes a resolved build as a link to a build page, in two forms that share the same query
 * layout. The plain form joins all parts into one text separated by semicolons. The blob form
 * writes them as JSON, compresses that with raw deflate, encodes it in base64 and escapes the
 * characters that a query would misread. Both read the ship, units, upgrades and slots through
 * pointers without a null test, so the inventory must be fully resolved, with its ship set.
 */
#include "krev_replay_insights/player_build/krevsb.hpp"

#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <sodium.h>
#include <zlib.h>
#include <nlohmann/json.hpp>

#include "krev_core/try.hpp"

namespace krev_replay_insights::player_build {
namespace {

std::vector<std::string> indexes(std::span<const SharedParam> params) {
  std::vector<std::string> out;
  out.reserve(params.size());
  for (const SharedParam& param : params) out.push_back(param->index);
  return out;
}

std::vector<std::string> consumable_indexes(std::span<const ResolvedSlot> slots) {
  std::vector<std::string> out;
  out.reserve(slots.size());
  for (const ResolvedSlot& slot : slots) out.push_back(slot.ability->index);
  return out;
}

// A build without a captain gets a fixed placeholder, so the field is present in both formats.
// Otherwise the view points into the captain's data and is valid only as long as that is.
std::string_view captain_index(const BuildInventory& inventory) {
  return inventory.captain ? std::string_view(inventory.captain->index) : kNoCaptainIndex;
}

std::string link(std::string_view page_address, std::string_view ship_index, std::string_view build,
                 std::optional<std::string_view> ref) {
  std::string out = fmt::format("{}?shipIndexes={}&build={}", page_address, ship_index, build);
  if (ref) out += fmt::format("&ref={}", *ref);
  return out;
}

std::expected<std::string, BuildLinkError> raw_deflate(std::string_view input) {
  const auto fail = [](std::string detail) {
    return std::unexpected(BuildLinkError{"deflate ship config", std::move(detail)});
  };
  // zlib counts input in uInt, so a larger size would be cut off by the cast below and only part
  // of the text compressed.
  if (input.size() > std::numeric_limits<uInt>::max()) return fail("input too large");
  // Zeroed members matter here: null allocator pointers make zlib use its default ones.
  z_stream stream{};
  // Negative window bits: a raw stream without zlib header or checksum.
  if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return fail("deflateInit2 failed");
  // deflateBound gives the largest possible output for this input, so a single deflate call with
  // Z_FINISH can complete the stream and no loop is needed.
  std::string out(deflateBound(&stream, static_cast<uLong>(input.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  // Runs before the status is checked, so the stream's memory is released on failure as well.
  deflateEnd(&stream);
  if (status != Z_STREAM_END) return fail(fmt::format("deflate returned {}", status));
  return out;
}

std::string base64(std::string_view bytes) {
  // The length macro includes the terminating NUL that sodium writes. Three input bytes need 5
  // characters here, and 4 remain after the resize.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

}  // namespace

std::vector<std::string> skill_ids_to_text(std::span<const std::uint8_t> skills) {
  std::vector<std::string> out;
  out.reserve(skills.size());
  for (const std::uint8_t skill : skills) out.push_back(std::to_string(skill));
  return out;
}

// The reader can tell the nine fields apart only by position, so their order is part of the format
// and an empty list still leaves its empty field between two semicolons. The temporary vectors
// given to fmt::join live until the format call has finished, which is required because join only
// refers to them.
std::string krevsb_build_code_text(const BuildInventory& inventory, std::string_view name) {
  return fmt::format("{};{};{};{};{};{};{};{};{}", inventory.ship->index, fmt::join(indexes(inventory.units), ","),
                     fmt::join(indexes(inventory.modernizations), ","), captain_index(inventory),
                     fmt::join(skill_ids_to_text(inventory.captain_skills), ","),
                     fmt::join(consumable_indexes(inventory.slots), ","), fmt::join(indexes(inventory.exteriors), ","),
                     kBuildVersion, name);
}

std::string krevsb_ship_config_json(const BuildInventory& inventory, std::string_view name) {
  std::string nation = inventory.ship->nation;
  // The nation is written without underscores, so "a_b" becomes "ab"; the inventory itself is not
  // changed because this works on a copy.
  std::erase(nation, '_');
  // The ordered variant writes keys in the order they are set below; the default json type would
  // sort them.
  nlohmann::ordered_json config;
  config["BuildName"] = name;
  config["ShipIndex"] = inventory.ship->index;
  config["Nation"] = std::move(nation);
  config["Modules"] = indexes(inventory.units);
  config["Upgrades"] = indexes(inventory.modernizations);
  config["Captain"] = captain_index(inventory);
  // Skills stay numbers in the JSON, unlike in the text code, where they are joined as decimal
  // text.
  config["Skills"] = inventory.captain_skills;
  config["Consumables"] = consumable_indexes(inventory.slots);
  config["Signals"] = indexes(inventory.exteriors);
  config["BuildVersion"] = kBuildVersion;
  // Texts from game data need not be UTF-8; replacing bad bytes keeps the writer from throwing.
  return config.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string krevsb_build_code(const BuildInventory& inventory, std::string_view name,
                              std::optional<std::string_view> ref, std::string_view page_address) {
  return link(page_address, inventory.ship->index, krevsb_build_code_text(inventory, name), ref);
}

// Compression is the only step that can fail, and KREV_TRY passes its error on to the caller.
std::expected<std::string, BuildLinkError> krevsb_build_blob(const BuildInventory& inventory, std::string_view name,
                                                             std::optional<std::string_view> ref,
                                                             std::string_view page_address) {
  const std::string deflated = KREV_TRY(raw_deflate(krevsb_ship_config_json(inventory, name)));
  std::string encoded;
  // In a query a plus sign is commonly decoded as a space, which would corrupt the base64 text, so
  // it is escaped along with the slash: "a+b/" becomes "a%2Bb%2F". Padding with "=" is left as it
  // is.
  for (const char c : base64(deflated)) {
    if (c == '/') {
      encoded += "%2F";
    } else if (c == '+') {
      encoded += "%2B";
    } else {
      encoded += c;
    }
  }
  return link(page_address, inventory.ship->index, encoded, ref);
}

}  // namespace krev_replay_insights::player_build
