#pragma once
// The mod manager's saved state: category groups of categories of mods, each mod with its metadata.

#include "quillhaven/util/threads/shared.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillhaven::state::tabs::mods {

struct IndexModInfo {
  std::string unique_id;
  std::string category;
  std::string author;
  std::string name;
  std::string description;
  std::string repo_url;
  std::vector<std::string> preview_images;
  std::optional<std::string> discord_approval_url;
  std::string commit;
  std::vector<std::string> paths;
  std::vector<std::string> dependencies;

  bool operator==(const IndexModInfo&) const = default;
};

struct ModInfo {
  bool enabled = false;
  // Not confined to the mod folder here; whoever deletes or copies must check.
  util::threads::Shared<std::vector<std::filesystem::path>> mod_paths =
      util::threads::make_shared_locked<std::vector<std::filesystem::path>>();
  IndexModInfo meta;
};

struct ModManagerCategory {
  std::string name;
  bool enabled = false;
  std::vector<util::threads::Shared<ModInfo>> mods;
};

// A group name and its categories.
using CategoryGroup = std::pair<std::string, std::vector<ModManagerCategory>>;

struct ModManagerInfo {
  std::string index_hash;
  std::vector<CategoryGroup> categories;
  std::string filter_text;
  util::threads::Shared<ModInfo> selected_mod;  // never saved
};

}  // namespace quillhaven::state::tabs::mods
