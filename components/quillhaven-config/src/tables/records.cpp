#include "quillhaven_config/tables/records.hpp"

#include "krev_core/try.hpp"
#include "quillhaven_config/tables/path_text.hpp"
#include "tables/json_record.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace quillhaven_config::tables {

namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 3> kContents = {"Mesh", "Armor", "MeshAndArmor"};
constexpr std::array<std::string_view, 4> kResolutions = {"Full", "Px2048", "Px1024", "Px512"};

template <std::size_t N>
[[nodiscard]] std::expected<std::size_t, std::string> variant_index(const json& object, const char* member,
                                                                    const std::array<std::string_view, N>& names) {
  const auto it = object.find(member);
  if (it == object.end()) return std::unexpected(std::string("missing field `") + member + "`");
  if (!it->is_string()) return std::unexpected(std::string("invalid type for `") + member + "`: expected a string");
  const auto& text = it->get_ref<const std::string&>();
  for (std::size_t i = 0; i < N; ++i) {
    if (text == names[i]) return i;
  }
  return std::unexpected(std::string("unknown variant for `") + member + "`");
}

std::array<std::uint8_t, 32> sha256(std::span<const std::byte> bytes) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

}  // namespace

ExportDefaults load_export_defaults(const db::DbPool& pool) {
  return db::get_setting<ExportDefaults>(pool, EXPORT_DEFAULTS_KEY).value_or(ExportDefaults{});
}

std::expected<db::ExecResult, db::DbError> save_export_defaults(const db::DbPool& pool,
                                                                const ExportDefaults& defaults) {
  return db::set_setting(pool, EXPORT_DEFAULTS_KEY, defaults);
}

ReplayFileIdentity ReplayFileIdentity::of(const std::filesystem::path& path, std::span<const std::byte> bytes) {
  return ReplayFileIdentity{path_to_text(path), sha256(bytes)};
}

bool StableUploadSkips::is_skipped(const std::filesystem::path& path) const {
  const std::string text = path_to_text(path);
  const auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.path == text; });
  if (entry == entries.end()) return false;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::vector<char> content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return false;
  const auto identity = ReplayFileIdentity::of(path, std::as_bytes(std::span(content)));
  return std::find(entries.begin(), entries.end(), identity) != entries.end();
}

bool StableUploadSkips::record(ReplayFileIdentity identity) {
  if (std::find(entries.begin(), entries.end(), identity) != entries.end()) return false;
  std::erase_if(entries, [&](const auto& e) { return e.path == identity.path; });
  entries.push_back(std::move(identity));
  return true;
}

bool StableUploadSkips::insert(ReplayFileIdentity identity) {
  if (std::find(entries.begin(), entries.end(), identity) != entries.end()) return false;
  entries.push_back(std::move(identity));
  return true;
}

StableUploadSkips load_stable_upload_skips(const db::DbPool& pool) {
  return db::get_setting<StableUploadSkips>(pool, STABLE_UPLOAD_SKIPS_KEY).value_or(StableUploadSkips{});
}

std::expected<db::ExecResult, db::DbError> save_stable_upload_skips(const db::DbPool& pool,
                                                                    const StableUploadSkips& skips) {
  return db::set_setting(pool, STABLE_UPLOAD_SKIPS_KEY, skips);
}

}  // namespace quillhaven_config::tables

namespace quillhaven_config::db {

using nlohmann::json;
using tables::dump_compact;
using tables::parse_record_json;

std::expected<tables::ExportDefaults, std::string> SettingJson<tables::ExportDefaults>::decode(std::string_view text) {
  auto value = KREV_TRY(parse_record_json(text, {"contents", "lod", "texture_res"}));
  if (!value.is_object()) return std::unexpected("invalid type: expected struct ExportDefaults");
  auto contents = KREV_TRY(tables::variant_index(value, "contents", tables::kContents));
  const auto lod = value.find("lod");
  if (lod == value.end()) return std::unexpected("missing field `lod`");
  if (!lod->is_number_unsigned()) return std::unexpected("invalid type for `lod`: expected an unsigned integer");
  auto resolution = KREV_TRY(tables::variant_index(value, "texture_res", tables::kResolutions));
  return tables::ExportDefaults{static_cast<tables::ExportContents>(contents), lod->get<std::uint64_t>(),
                                static_cast<tables::TextureResolution>(resolution)};
}

std::expected<std::string, std::string> SettingJson<tables::ExportDefaults>::encode(
    const tables::ExportDefaults& value) {
  // Written by hand to keep the member order.
  return "{\"contents\":\"" + std::string(tables::kContents.at(static_cast<std::size_t>(value.contents))) +
         "\",\"lod\":" + std::to_string(value.lod) + ",\"texture_res\":\"" +
         std::string(tables::kResolutions.at(static_cast<std::size_t>(value.texture_res))) + "\"}";
}

std::expected<tables::StableUploadSkips, std::string> SettingJson<tables::StableUploadSkips>::decode(
    std::string_view text) {
  auto value = KREV_TRY(parse_record_json(text, {"entries", "path", "content_digest"}));
  if (!value.is_object()) return std::unexpected("invalid type: expected struct StableUploadSkips");
  const auto entries = value.find("entries");
  if (entries == value.end()) return std::unexpected("missing field `entries`");
  if (!entries->is_array()) return std::unexpected("invalid type for `entries`: expected a sequence");
  tables::StableUploadSkips skips;
  for (const auto& item : *entries) {
    // An identity is an object, or the two-element array (path, digest).
    const bool pair = item.is_array() && item.size() == 2;
    if (!item.is_object() && !pair) return std::unexpected("invalid type: expected struct ReplayFileIdentity");
    const auto path = pair ? item.begin() : item.find("path");
    const auto digest = pair ? std::next(item.begin()) : item.find("content_digest");
    if (!pair && path == item.end()) return std::unexpected("missing field `path`");
    if (!pair && digest == item.end()) return std::unexpected("missing field `content_digest`");
    if (!path->is_string()) return std::unexpected("invalid type for `path`: expected a string");
    if (!digest->is_array() || digest->size() != 32) {
      return std::unexpected("invalid length for `content_digest`: expected an array of 32 bytes");
    }
    tables::ReplayFileIdentity identity{path->get<std::string>(), {}};
    std::size_t i = 0;
    for (const auto& byte : *digest) {
      if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255) {
        return std::unexpected("invalid value in `content_digest`: expected an integer from 0 to 255");
      }
      identity.content_digest.at(i++) = static_cast<std::uint8_t>(byte.get<std::uint64_t>());
    }
    if (std::find(skips.entries.begin(), skips.entries.end(), identity) == skips.entries.end()) {
      skips.entries.push_back(std::move(identity));
    }
  }
  return skips;
}

std::expected<std::string, std::string> SettingJson<tables::StableUploadSkips>::encode(
    const tables::StableUploadSkips& value) {
  // Written by hand so that `path` comes before `content_digest`, as readers of the setting expect.
  std::string out = "{\"entries\":[";
  for (const auto& identity : value.entries) {
    if (out.back() != '[') out += ',';
    out += "{\"path\":" + KREV_TRY(dump_compact(json(identity.path))) +
           ",\"content_digest\":" + KREV_TRY(dump_compact(json(identity.content_digest))) + "}";
  }
  return out + "]}";
}

}  // namespace quillhaven_config::db
