#pragma once
// Settings that hold a whole record: the model export choices (model_export_defaults) and the
// replays whose upload is skipped (replay_stable_upload_skips). Loaders never fail: a missing or
// undecodable value gives the default.

#include "quillhaven_config/db/queries.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace quillhaven_config::tables {

enum class ExportContents { Mesh, Armor, MeshAndArmor };
enum class TextureResolution { Full, Px2048, Px1024, Px512 };

struct ExportDefaults {
  ExportContents contents = ExportContents::MeshAndArmor;
  std::uint64_t lod = 0;  // 0 is the highest detail
  TextureResolution texture_res = TextureResolution::Full;
  friend bool operator==(const ExportDefaults&, const ExportDefaults&) = default;
};

inline constexpr std::string_view EXPORT_DEFAULTS_KEY = "model_export_defaults";
inline constexpr std::string_view STABLE_UPLOAD_SKIPS_KEY = "replay_stable_upload_skips";

ExportDefaults load_export_defaults(const db::DbPool& pool);
[[nodiscard]] std::expected<db::ExecResult, db::DbError> save_export_defaults(const db::DbPool& pool,
                                                                              const ExportDefaults& defaults);

// A replay file and the SHA-256 of its whole content when it was recorded.
struct ReplayFileIdentity {
  std::string path;
  std::array<std::uint8_t, 32> content_digest{};

  static ReplayFileIdentity of(const std::filesystem::path& path, std::span<const std::byte> bytes);
  friend bool operator==(const ReplayFileIdentity&, const ReplayFileIdentity&) = default;
};

// The replay files whose upload was refused for good.
struct StableUploadSkips {
  std::vector<ReplayFileIdentity> entries;

  // True when an entry has this path and the file's current content has that entry's digest. The
  // file is read only when some entry has its path; an unreadable file is not skipped.
  bool is_skipped(const std::filesystem::path& path) const;
  // Replaces any identity of the same path; true when the set changed.
  bool record(ReplayFileIdentity identity);
  // Adds the identity beside any other of the same path (the set only grows); true when it was new. A file
  // the game rewrote and that is refused again then has two entries.
  bool insert(ReplayFileIdentity identity);
  friend bool operator==(const StableUploadSkips&, const StableUploadSkips&) = default;
};

StableUploadSkips load_stable_upload_skips(const db::DbPool& pool);
[[nodiscard]] std::expected<db::ExecResult, db::DbError> save_stable_upload_skips(const db::DbPool& pool,
                                                                                  const StableUploadSkips& skips);

}  // namespace quillhaven_config::tables

namespace quillhaven_config::db {

template <>
struct SettingJson<tables::ExportDefaults> {
  [[nodiscard]] static std::expected<tables::ExportDefaults, std::string> decode(std::string_view json);
  [[nodiscard]] static std::expected<std::string, std::string> encode(const tables::ExportDefaults& value);
};

template <>
struct SettingJson<tables::StableUploadSkips> {
  [[nodiscard]] static std::expected<tables::StableUploadSkips, std::string> decode(std::string_view json);
  [[nodiscard]] static std::expected<std::string, std::string> encode(const tables::StableUploadSkips& value);
};

}  // namespace quillhaven_config::db
