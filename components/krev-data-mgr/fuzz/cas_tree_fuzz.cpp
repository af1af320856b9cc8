// libFuzzer target: the file tree of a dumped build, from its metadata.toml (the data repository's or the
// cache's) as the build is opened. Every file the metadata lists is in the tree, and the walk of the tree
// reaches every path that is a file in it; what the walk lists has metadata.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "dovuzeruro/data/vfs.hpp"
#include "krev_data_mgr/builds.hpp"
#include "krev_data_mgr/cas_vfs.hpp"

namespace {

// The tree's path of a `files` key: backslashes made "/", leading separators dropped, under "/".
std::string tree_path(std::string_view key) {
  const auto start = key.find_first_not_of("/\\");
  std::string path = "/";
  if (start != std::string_view::npos) path.append(key.substr(start));
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto metadata =
      krev_data_mgr::BuildMetadata::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!metadata) return 0;
  auto tree = std::make_shared<const krev_data_mgr::CasVfs>(
      krev_data_mgr::CasVfs::collect_entries("/nonexistent/cas", metadata->files));
  const dovuzeruro::data::VirtualPath root(tree);
  std::set<std::string, std::less<>> walked;
  for (const auto& item : root.walk()) {
    if (!item) continue;
    const auto kind = item->metadata();
    if (!kind) std::abort();
    if (kind->is_file()) walked.insert(item->fs_path());
  }
  for (const auto& [key, hash] : metadata->files) {
    const std::string path = tree_path(key);
    const auto exists = tree->exists(path);
    if (!exists || !*exists) std::abort();
    const auto kind = tree->metadata(path);
    if (!kind) std::abort();
    if (kind->is_file() && !walked.contains(path)) std::abort();
  }
  return 0;
}
