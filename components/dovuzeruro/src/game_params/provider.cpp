/*
 * Loads the game parameters and entity definitions from a build's files and serves look-ups over
 * them. Control runs from `from_vfs` through `from_pickled` to `from_parts`, which builds the maps
 * by id, index and name; the code here does not change those maps afterwards. The translation
 * catalog is the part that can be replaced later, so it sits behind a reader-writer lock and has a
 * generation counter.
 */
#include "dovuzeruro/game_params/provider.hpp"

#include "dovuzeruro/game_params/cache.hpp"
#include "dovuzeruro/rpc/error.hpp"
#include "dovuzeruro/rpc/file_source.hpp"

#include <mutex>

#include <spdlog/spdlog.h>
#include "krev_core/logging.hpp"
#include "krev_core/try.hpp"

namespace dovuzeruro::game_params {

namespace {

constexpr std::string_view kLogTarget = "dovuzeruro::game_params::provider";

}  // namespace

// The error carries the text of the full error chain, while `from_vfs` passes on just the root
// message.
std::expected<std::vector<std::uint8_t>, GameDataError> read_vfs_file(const BuildVfs& vfs, std::string_view path) {
  krev_core::logging::get(kLogTarget)->debug("requesting file: {}", path);
  auto bytes = rpc::VfsFileSource(vfs).read_file(path);
  if (!bytes) {
    return std::unexpected(GameDataError{GameDataError::Kind::Vfs, krev_core::format_error_chain(bytes.error()), {}});
  }
  return std::move(*bytes);
}

// Makes crews with equal skill tables point to one table, so that the duplicates can be freed.
// Each crew is compared with the distinct tables found so far, and the first one seen is kept;
// crews without a table are skipped.
void share_crew_skill_tables(std::vector<Param>& params) {
  std::vector<SkillTable> distinct;
  for (Param& p : params) {
    auto* crew = std::get_if<Crew>(&p.data);
    if (crew == nullptr || crew->skills == nullptr) continue;
    bool shared = false;
    for (const SkillTable& table : distinct) {
      // Cheapest test first: the same pointer, then the size, and only then the contents.
      if (table == crew->skills || (table->size() == crew->skills->size() && *table == *crew->skills)) {
        crew->skills = table;
        shared = true;
        break;
      }
    }
    if (!shared) distinct.push_back(crew->skills);
  }
}

std::expected<std::shared_ptr<GameMetadataProvider>, GameDataError> GameMetadataProvider::from_vfs(
    const BuildVfs& vfs) {
  krev_core::logging::get(kLogTarget)->debug("deserializing gameparams");
  auto bytes = rpc::VfsFileSource(vfs).read_file("content/GameParams.data");
  // The file-system error's own text, without the step's context.
  if (!bytes) return std::unexpected(GameDataError{GameDataError::Kind::Vfs, bytes.error().root_message(), {}});
  auto load = KREV_TRY(unpickle_game_params_report(std::move(*bytes)));
  // Read before `load.params` is moved out, while the report is still whole.
  const bool cacheable = load.cacheable();
  auto provider = from_pickled(std::move(load.params), vfs);
  if (provider) (*provider)->params_cacheable_ = cacheable;
  return provider;
}

std::expected<std::shared_ptr<GameMetadataProvider>, GameDataError> GameMetadataProvider::from_pickled(
    std::vector<Param> params, const BuildVfs& vfs) {
  auto specs = rpc::load_entity_specs(vfs);
  if (!specs) {
    // A definition file that cannot be read is the file system's failure; one that does not parse is the
    // build's data at fault.
    const auto kind = specs.error().kind == rpc::GameFileError::Kind::Read ? GameDataError::Kind::Vfs
                                                                           : GameDataError::Kind::InvalidGameParamsData;
    return std::unexpected(GameDataError{kind, specs.error().to_string(), {}});
  }
  return from_parts(std::move(params), std::move(*specs));
}

std::shared_ptr<GameMetadataProvider> GameMetadataProvider::from_parts(std::vector<Param> params,
                                                                       std::vector<rpc::EntitySpec> entity_specs) {
  std::shared_ptr<GameMetadataProvider> p(new GameMetadataProvider());
  p->param_name_keys_.reserve(params.size());
  // Built here because `params` is moved away further down. For a repeated id the last record's
  // index wins: an index "X1" gives the key "IDS_X1".
  for (const Param& param : params) p->param_name_keys_.insert_or_assign(param.id, "IDS_" + param.index);
  p->entity_specs_ = std::make_shared<const std::vector<rpc::EntitySpec>>(std::move(entity_specs));
  // Has to run before the move below, since the list is const from then on.
  share_crew_skill_tables(params);
  // The records stay in the loaded list, which goes back to the threads that made it once the last
  // record handed out is dropped.
  const std::shared_ptr<const std::vector<Param>> list(new std::vector<Param>(std::move(params)),
                                                       [](std::vector<Param>* held) {
                                                         GameParamsCache::release(std::move(*held));
                                                         delete held;
                                                       });
  p->params_.reserve(list->size());
  // Each handle points at one record but shares ownership of the whole list, so nothing is copied,
  // and a single handle kept by a caller keeps all records alive, even after the provider is gone.
  for (const Param& param : *list) p->params_.emplace_back(list, &param);
  p->params_by_id_.reserve(p->params_.size());
  p->params_by_index_.reserve(p->params_.size());
  p->params_by_name_.reserve(p->params_.size());
  for (const SharedParam& param : p->params_) {
    // On a repeated id, index or name the later record wins in that map, while `params_` still
    // holds both.
    p->params_by_id_.insert_or_assign(param->id, param);
    p->params_by_index_.insert_or_assign(param->index, param);
    p->params_by_name_.insert_or_assign(param->name, param);
  }
  return p;
}

std::optional<SharedParam> GameMetadataProvider::game_param_by_id(GameParamId id) const {
  auto it = params_by_id_.find(id);
  if (it == params_by_id_.end()) return std::nullopt;
  return it->second;
}

// Empty when the id is unknown or belongs to a record that is not a projectile.
std::optional<ballistics::ShellParams> GameMetadataProvider::projectile_ballistics(GameParamId id) const {
  auto it = params_by_id_.find(id);
  if (it == params_by_id_.end()) return std::nullopt;
  const auto* projectile = std::get_if<Projectile>(&it->second->data);
  if (projectile == nullptr) return std::nullopt;
  return ballistics::ShellParams::from_projectile(*projectile, it->second->name);
}

std::optional<SharedParam> GameMetadataProvider::game_param_by_index(std::string_view index) const {
  auto it = params_by_index_.find(index);
  if (it == params_by_index_.end()) return std::nullopt;
  return it->second;
}

std::optional<SharedParam> GameMetadataProvider::game_param_by_name(std::string_view name) const {
  auto it = params_by_name_.find(name);
  if (it == params_by_name_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> GameMetadataProvider::localized_param_name(const Param& param) const {
  auto it = param_name_keys_.find(param.id);
  if (it == param_name_keys_.end()) return std::nullopt;
  return translate(it->second);
}

std::optional<std::string> GameMetadataProvider::translate(std::string_view key) const {
  std::shared_lock lock(translations_lock_);
  if (!translations_) return std::nullopt;
  std::string_view answer = translations_->gettext(key);
  // The catalog answers with the key itself when it has no entry, as gettext does, so an equal
  // answer means no translation.
  if (answer == key) return std::nullopt;
  // Copied while the lock is held: the view may point into the catalog, which `set_translations`
  // can replace as soon as the lock is released.
  return std::string(answer);
}

void GameMetadataProvider::set_translations(gettext::MessageCatalog catalog) {
  {
    std::unique_lock lock(translations_lock_);
    translations_ = std::move(catalog);
  }
  // Raised only after the new catalog is in place, so a reader who sees the new number and then
  // translates does not get the old texts.
  translation_generation_.fetch_add(1);
}

}  // namespace dovuzeruro::game_params
