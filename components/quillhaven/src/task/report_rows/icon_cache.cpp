/*
 * Reads icon files from a game build and keeps them in one map per icon kind, so a repeated
 * request hands back the same shared file. On a miss, a loading call turns kind and name into a
 * request, reads the bytes through the optional build file system and stores the result. The const
 * lookups read the same maps without loading, so they find nothing until a loading call has filled
 * them.
 */
#include "quillhaven/task/report_rows/icon_cache.hpp"

namespace quillhaven::task::report_rows {
namespace {

namespace gp = dovuzeruro::game_params;

gp::IconRequest request_of(IconKind kind, const std::string& name) {
  switch (kind) {
    case IconKind::Achievement: return {gp::IconRequest::Achievement{name}};
    case IconKind::Consumable: return {gp::IconRequest::Consumable{name}};
    case IconKind::CrewSkill: return {gp::IconRequest::CrewSkill{name}};
    case IconKind::Modernization: return {gp::IconRequest::Modernization{name}};
    case IconKind::SignalFlag: return {gp::IconRequest::SignalFlag{name}};
  }
  // Reached by a kind value outside the cases above, which is then looked up as an achievement.
  return {gp::IconRequest::Achievement{name}};
}

}  // namespace

std::optional<SharedIconFile> load_icon_file_shared(const dovuzeruro::data::BuildVfs& vfs,
                                                    const gp::IconRequest& request) {
  auto file = gp::read_icon_file(request, vfs);
  if (!file) return std::nullopt;
  // The path is a view, so its text is copied into the IconFile below before file goes out of
  // scope.
  const std::string_view path = file->as_str();
  auto reader = file->open_file();
  if (!reader) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  if (!reader->read_to_end(bytes)) return std::nullopt;
  return std::make_shared<const IconFile>(IconFile{std::string(path), std::move(bytes)});
}

IconCache::IconCache(const data::game_data::BuildData& build) : vfs_(build.vfs), provider_(build.game_metadata) {}

IconCache::IconCache(std::optional<dovuzeruro::data::BuildVfs> vfs, std::shared_ptr<gp::GameMetadataProvider> provider)
    : vfs_(std::move(vfs)), provider_(std::move(provider)) {}

// A failed load is not remembered: the next call for that name tries the build again. Names
// already in the map are still served when there is no build file system.
std::optional<SharedIconFile> IconCache::get_or_load(IconKind kind, std::string_view name) {
  IconMap& map = maps_[static_cast<std::size_t>(kind)];
  if (auto it = map.find(name); it != map.end()) return it->second;
  if (!vfs_) return std::nullopt;
  std::string key(name);
  auto file = load_icon_file_shared(*vfs_, request_of(kind, key));
  if (!file) return std::nullopt;
  // The map and the caller share one file through the shared pointer. The key is moved here
  // because request_of needed it earlier.
  map.insert_or_assign(std::move(key), *file);
  return file;
}

std::optional<SharedIconFile> IconCache::get(std::string_view name) const { return find(IconKind::CrewSkill, name); }

std::optional<SharedIconFile> IconCache::find(IconKind kind, std::string_view name) const {
  const IconMap& map = maps_[static_cast<std::size_t>(kind)];
  if (auto it = map.find(name); it != map.end()) return it->second;
  return std::nullopt;
}

std::vector<std::optional<SharedIconFile>> IconCache::get_or_load_many(
    std::span<const std::optional<std::string>> names, std::span<const std::optional<SharedIconFile>> loaded) {
  // The spans are paired by index and the longer one is cut: 3 names with 2 loaded entries give 2
  // results.
  const std::size_t n = std::min(names.size(), loaded.size());
  std::vector<std::optional<SharedIconFile>> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // A missing name still takes a slot, so result i belongs to name i.
    if (!names[i])
      out.emplace_back();
    else if (loaded[i])
      out.push_back(loaded[i]);
    else
      out.push_back(get_or_load(IconKind::Modernization, *names[i]));
  }
  return out;
}

// Read-only counterpart of get_or_load_many: a name that is not cached yields an empty slot
// instead of a load.
std::vector<std::optional<SharedIconFile>> IconCache::resolve_module_icons(
    std::span<const std::optional<std::string>> names) const {
  const IconMap& map = maps_[static_cast<std::size_t>(IconKind::Modernization)];
  std::vector<std::optional<SharedIconFile>> out;
  out.reserve(names.size());
  for (const auto& name : names) {
    if (!name) {
      out.emplace_back();
      continue;
    }
    auto it = map.find(*name);
    out.push_back(it == map.end() ? std::nullopt : std::optional(it->second));
  }
  return out;
}

}  // namespace quillhaven::task::report_rows
