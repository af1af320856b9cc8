#pragma once
// A tree of folders and files keyed by normalised path ("" for the root, "/a/b"), for the file
// systems that build their whole tree up front. Children keep the order in which they were added.

#include "dovuzeruro/data/vfs.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dovuzeruro::data::detail {

template <class Leaf>
class PathTree {
 public:
  struct Node {
    std::optional<Leaf> leaf;  // set for a file
    std::vector<std::string> children;
  };

  PathTree() { nodes_[""]; }

  // Adds "a/b/c" (leading "/" allowed) as a file holding `leaf`, or as a folder without one; the
  // folders above are implied. The first entry for a path wins and nothing lies below a file.
  void add(std::string_view path, std::optional<Leaf> leaf) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    std::string key;
    while (!path.empty()) {
      const auto slash = path.find('/');
      const bool last = slash == std::string_view::npos;
      const auto name = path.substr(0, slash);
      if (name.empty()) return;
      Node* parent = &nodes_.find(key)->second;  // the root, or made in the step before
      key += '/';
      key += name;
      auto [it, inserted] = nodes_.try_emplace(key);
      if (inserted) {
        parent->children.emplace_back(name);
        if (last) it->second.leaf = std::move(leaf);
      } else if (it->second.leaf) {
        return;
      }
      if (last) return;
      path.remove_prefix(slash + 1);
    }
  }

  [[nodiscard]] std::expected<std::vector<std::string>, VfsError> read_dir(std::string_view path) const {
    const auto it = nodes_.find(path);
    if (it == nodes_.end()) return std::unexpected(VfsError::not_found(std::string(path)));
    if (it->second.leaf) return std::unexpected(VfsError::not_a_directory(std::string(path)));
    return it->second.children;
  }

  // The leaf of a file: an error for a folder or a missing path.
  [[nodiscard]] std::expected<const Leaf*, VfsError> file(std::string_view path) const {
    const auto it = nodes_.find(path);
    if (it == nodes_.end()) return std::unexpected(VfsError::not_found(std::string(path)));
    if (!it->second.leaf) return std::unexpected(VfsError::not_a_file(std::string(path)));
    return &*it->second.leaf;
  }

  // A file's leaf, nothing for a folder, an error for a missing path.
  [[nodiscard]] std::expected<std::optional<const Leaf*>, VfsError> entry(std::string_view path) const {
    const auto it = nodes_.find(path);
    if (it == nodes_.end()) return std::unexpected(VfsError::not_found(std::string(path)));
    if (!it->second.leaf) return std::nullopt;
    return &*it->second.leaf;
  }

  bool exists(std::string_view path) const { return nodes_.contains(path); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, Node, Hash, std::equal_to<>> nodes_;
};

}  // namespace dovuzeruro::data::detail
