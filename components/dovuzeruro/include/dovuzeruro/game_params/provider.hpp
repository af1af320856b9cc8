#pragma once
// Everything the program looks up about one game build's parameters: the typed records and their
// look-ups by id, index and name, the build's entity definitions and its message catalogue. Built
// once per build and shared read-only; only the catalogue can be replaced later.

#include <atomic>
#include <expected>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dovuzeruro/ballistics/ballistics.hpp"
#include "dovuzeruro/data/vfs.hpp"
#include "dovuzeruro/game_params/decode.hpp"
#include "dovuzeruro/game_params/types.hpp"
#include "dovuzeruro/gettext/catalog.hpp"
#include "dovuzeruro/rpc/entity_defs.hpp"

namespace dovuzeruro::game_params {

using data::BuildVfs;

// What insights, reports, the renderer and the application ask of a build's game data.
class GameDataLookup {
 public:
  virtual ~GameDataLookup() = default;
  virtual std::optional<std::string> localized_param_name(const Param& param) const = 0;
  virtual std::optional<std::string> translate_key(std::string_view key) const = 0;
  virtual std::optional<SharedParam> game_param_by_id(GameParamId id) const = 0;
  virtual std::span<const rpc::EntitySpec> entity_specs() const = 0;
};

// For code that needs only the parameter records.
class GameParamLookup {
 public:
  virtual ~GameParamLookup() = default;
  virtual std::optional<SharedParam> game_param_by_id(GameParamId id) const = 0;
  virtual std::optional<SharedParam> game_param_by_index(std::string_view index) const = 0;
  virtual std::optional<SharedParam> game_param_by_name(std::string_view name) const = 0;
  virtual std::span<const SharedParam> params() const = 0;
};

class GameMetadataProvider final : public GameDataLookup, public GameParamLookup {
 public:
  // Reads content/GameParams.data and the entity definitions of the build.
  [[nodiscard]] static std::expected<std::shared_ptr<GameMetadataProvider>, GameDataError> from_vfs(
      const BuildVfs& vfs);
  // From a parameter list already extracted (the cache); reads only the entity definitions.
  [[nodiscard]] static std::expected<std::shared_ptr<GameMetadataProvider>, GameDataError> from_pickled(
      std::vector<Param> params, const BuildVfs& vfs);
  // For callers that already hold the entity definitions.
  static std::shared_ptr<GameMetadataProvider> from_parts(std::vector<Param> params,
                                                          std::vector<rpc::EntitySpec> entity_specs);

  std::optional<std::string> localized_param_name(const Param& param) const override;
  std::optional<std::string> translate_key(std::string_view key) const override { return translate(key); }
  std::optional<SharedParam> game_param_by_id(GameParamId id) const override;
  std::span<const rpc::EntitySpec> entity_specs() const override { return *entity_specs_; }
  // The same list as a handle that background jobs may keep beyond the provider.
  const std::shared_ptr<const std::vector<rpc::EntitySpec>>& shared_entity_specs() const { return entity_specs_; }
  std::optional<SharedParam> game_param_by_index(std::string_view index) const override;
  std::optional<SharedParam> game_param_by_name(std::string_view name) const override;
  std::span<const SharedParam> params() const override { return params_; }

  // The catalogue's first translation of `key`; none without a catalogue or when it is `key` itself.
  std::optional<std::string> translate(std::string_view key) const;
  void set_translations(gettext::MessageCatalog catalog);
  std::uint64_t translation_generation() const { return translation_generation_.load(); }

  // The ballistic description of a Projectile parameter; none for other ids.
  std::optional<ballistics::ShellParams> projectile_ballistics(GameParamId id) const;

  // False when the parameter file gave no record at all although it held entries: such a list
  // must not be written to the cache.
  bool params_cacheable() const { return params_cacheable_; }

  GameMetadataProvider(const GameMetadataProvider&) = delete;
  GameMetadataProvider& operator=(const GameMetadataProvider&) = delete;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  using TextMap = std::unordered_map<std::string, SharedParam, Hash, std::equal_to<>>;

  GameMetadataProvider() = default;

  std::vector<SharedParam> params_;
  std::unordered_map<GameParamId, SharedParam> params_by_id_;
  TextMap params_by_index_;
  TextMap params_by_name_;
  std::unordered_map<GameParamId, std::string> param_name_keys_;
  std::shared_ptr<const std::vector<rpc::EntitySpec>> entity_specs_;
  mutable std::shared_mutex translations_lock_;
  std::optional<gettext::MessageCatalog> translations_;
  std::atomic<std::uint64_t> translation_generation_{0};
  bool params_cacheable_ = true;
};

// Equal crew skill tables of `params` become one shared table (first seen wins).
void share_crew_skill_tables(std::vector<Param>& params);

// The bytes of one file of the build, with the failing step as context.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, GameDataError> read_vfs_file(const BuildVfs& vfs,
                                                                                    std::string_view path);

}  // namespace dovuzeruro::game_params
