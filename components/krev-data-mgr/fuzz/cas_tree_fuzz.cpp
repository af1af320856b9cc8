// libFuzzer target: the file tree of a dumped build, from its metadata.toml (the data repository's or the
// cache's) as the build is opened, over a content store that holds an object for every hash it names.
// Every file the metadata lists is in the tree, and the walk of the tree reaches every file that opens; the
// view of the same files answers as the tree does.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "dovuzeruro/data/vfs.hpp"
#include "krev_data_mgr/builds.hpp"
#include "krev_data_mgr/cas.hpp"
#include "krev_data_mgr/cas_vfs.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& store_root() {
  static const fs::path root = [] {
    fs::path made = fs::temp_directory_path() / ("qh-cas-tree-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(made);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(store_root(), ec);
    });
    return made;
  }();
  return root;
}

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
  const fs::path& root_folder = store_root();
  std::set<fs::path> objects;
  for (const auto& [key, hash] : metadata->files) {
    const auto object = krev_data_mgr::CasStore::object_path(root_folder, hash);
    if (!object || !objects.insert(*object).second) continue;
    fs::create_directories(object->parent_path());
    std::ofstream(*object, std::ios::binary) << hash;
  }

  auto tree = std::make_shared<const krev_data_mgr::CasVfs>(
      krev_data_mgr::CasVfs::collect_entries(root_folder, metadata->files));
  const dovuzeruro::data::VirtualPath root(tree);
  std::set<std::string, std::less<>> walked;
  for (const auto& item : root.walk()) {
    if (!item) continue;
    const auto opened = item->open_file();
    if (!opened) continue;
    const auto kind = item->metadata();
    if (!kind || !kind->is_file() || kind->len != opened->size()) std::abort();
    walked.insert(item->fs_path());
  }
  for (const auto& [key, hash] : metadata->files) {
    const std::string path = tree_path(key);
    const auto exists = tree->exists(path);
    if (!exists || !*exists) std::abort();
    if (tree->open_file(path) && !walked.contains(path)) std::abort();
  }

  // The view a dump's derived step reads through answers for every path of the tree as the tree does (a
  // build without files is served from its folder instead).
  const auto view = krev_data_mgr::CasVfs::view_parts(root_folder / "build", root_folder, *metadata);
  const auto same_metadata = [](const auto& a, const auto& b) {
    if (a.has_value() != b.has_value()) return false;
    return a ? a->kind == b->kind && a->len == b->len : a.error() == b.error();
  };
  const auto same_bytes = [](const auto& a, const auto& b) {
    if (a.has_value() != b.has_value()) return false;
    return a ? std::ranges::equal(a->content().span(), b->content().span()) : a.error() == b.error();
  };
  for (const auto& [path, node] : tree->entries()) {
    if (metadata->files.empty()) break;
    const auto& viewed = *view.fs();
    if (viewed.exists(path) != tree->exists(path) || viewed.read_dir(path) != tree->read_dir(path) ||
        !same_metadata(viewed.metadata(path), tree->metadata(path)) ||
        !same_bytes(viewed.open_file(path), tree->open_file(path)))
      std::abort();
  }

  std::error_code ec;
  for (const auto& object : objects) fs::remove(object, ec);
  return 0;
}
