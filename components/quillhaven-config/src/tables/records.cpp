#include "quillhaven_config/tables/records.hpp"

#include "krev_core/try.hpp"
#include "quillhaven_config/settings/stored_json.hpp"
#include "quillhaven_config/tables/path_text.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace quillhaven_config::tables {

namespace {

constexpr std::array<std::string_view, 3> kContents = {"Mesh", "Armor", "MeshAndArmor"};
constexpr std::array<std::string_view, 4> kResolutions = {"Full", "Px2048", "Px1024", "Px512"};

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
  // One read of the whole file: hashing, not copying byte by byte, is what this check may cost.
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return false;
  const auto size = file.tellg();
  if (size < 0) return false;
  std::vector<char> content(static_cast<std::size_t>(size));
  file.seekg(0);
  if (!file.read(content.data(), static_cast<std::streamsize>(content.size()))) return false;
  const auto digest = sha256(std::as_bytes(std::span(content)));
  return std::any_of(entries.begin(), entries.end(),
                     [&](const auto& e) { return e.path == text && e.content_digest == digest; });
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

namespace stored = settings::stored;

namespace {

constexpr stored::Field EXPORT_FIELDS[] = {{"contents", true}, {"lod", true}, {"texture_res", true}};
constexpr stored::Field SKIPS_FIELDS[] = {{"entries", true}};
constexpr stored::Field IDENTITY_FIELDS[] = {{"path", true}, {"content_digest", true}};

[[nodiscard]] std::expected<tables::ReplayFileIdentity, std::string> read_identity(const stored::Value& v) {
  tables::ReplayFileIdentity identity;
  KREV_TRY(stored::read_record(
      v, "ReplayFileIdentity", IDENTITY_FIELDS,
      [&](std::size_t i, const stored::Value& f) -> std::expected<void, std::string> {
        if (i == 0) {
          identity.path = KREV_TRY(stored::read_string(f, "path"));
          return {};
        }
        if (!f.is_array() || f.items.size() != identity.content_digest.size())
          return std::unexpected("invalid length for `content_digest`: expected an array of 32 bytes");
        for (std::size_t b = 0; b < f.items.size(); ++b) {
          const auto byte = KREV_TRY(stored::read_u64(f.items[b], "content_digest"));
          if (byte > 255)
            return std::unexpected("invalid value in `content_digest`: expected an integer from 0 to 255");
          identity.content_digest[b] = static_cast<std::uint8_t>(byte);
        }
        return {};
      }));
  return identity;
}

}  // namespace

std::expected<tables::ExportDefaults, std::string> SettingJson<tables::ExportDefaults>::decode(std::string_view text) {
  auto v = KREV_TRY(stored::parse(text));
  if (!v.is_object()) return std::unexpected("invalid type: expected struct ExportDefaults");
  tables::ExportDefaults out;
  KREV_TRY(stored::read_record(v, "ExportDefaults", EXPORT_FIELDS,
                               [&](std::size_t i, const stored::Value& f) -> std::expected<void, std::string> {
                                 switch (i) {
                                   case 0:
                                     out.contents = static_cast<tables::ExportContents>(
                                         KREV_TRY(stored::read_variant(f, tables::kContents, "enum ExportContents")));
                                     break;
                                   case 1: out.lod = KREV_TRY(stored::read_u64(f, "lod")); break;
                                   default:
                                     out.texture_res = static_cast<tables::TextureResolution>(KREV_TRY(
                                         stored::read_variant(f, tables::kResolutions, "enum TextureResolution")));
                                     break;
                                 }
                                 return {};
                               }));
  return out;
}

std::expected<std::string, std::string> SettingJson<tables::ExportDefaults>::encode(
    const tables::ExportDefaults& value) {
  stored::Writer w;
  w.begin_object();
  w.key("contents").string(tables::kContents.at(static_cast<std::size_t>(value.contents)));
  w.key("lod").u64(value.lod);
  w.key("texture_res").string(tables::kResolutions.at(static_cast<std::size_t>(value.texture_res)));
  w.end_object();
  return std::move(w).text();
}

std::expected<tables::StableUploadSkips, std::string> SettingJson<tables::StableUploadSkips>::decode(
    std::string_view text) {
  auto v = KREV_TRY(stored::parse(text));
  tables::StableUploadSkips skips;
  KREV_TRY(stored::read_record(v, "StableUploadSkips", SKIPS_FIELDS,
                               [&](std::size_t, const stored::Value& f) -> std::expected<void, std::string> {
                                 if (!f.is_array())
                                   return std::unexpected("invalid type for `entries`: expected a sequence");
                                 for (const auto& item : f.items) {
                                   auto identity = KREV_TRY(read_identity(item));
                                   // A set: an identity given twice is held once.
                                   if (std::find(skips.entries.begin(), skips.entries.end(), identity) ==
                                       skips.entries.end())
                                     skips.entries.push_back(std::move(identity));
                                 }
                                 return {};
                               }));
  return skips;
}

std::expected<std::string, std::string> SettingJson<tables::StableUploadSkips>::encode(
    const tables::StableUploadSkips& value) {
  stored::Writer w;
  w.begin_object().key("entries").begin_array();
  for (const auto& identity : value.entries) {
    w.begin_object().key("path").string(identity.path).key("content_digest").begin_array();
    for (const auto byte : identity.content_digest) w.u64(byte);
    w.end_array().end_object();
  }
  w.end_array().end_object();
  return std::move(w).text();
}

}  // namespace quillhaven_config::db
