#pragma once
// Writes small assets.bin files for the ship assembly tests: path entries, string ids, and visual, model
// and skeleton-extender records with their arrays, laid out as the container describes them (offsets
// inside a record count from the record, inside a sub-entry from that sub-entry).

#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "../support/assets_bin_container.hpp"

namespace ship_forge {

using Bytes = std::vector<std::uint8_t>;
using assets_bin_container::append;
using assets_bin_container::put;
using Mat4 = std::array<float, 16>;

inline constexpr Mat4 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
inline Mat4 translation(float x, float y, float z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }

struct VisualNode {
  std::string name;
  Mat4 matrix = kIdentity;
  std::uint16_t parent = 0xFFFF;
};

struct ExtenderNode {
  std::string name;
  std::string parent;  // empty: a parent name id that resolves to nothing
  Mat4 matrix = kIdentity;
};

class Forge {
 public:
  static constexpr std::uint32_t kVisual = 1;
  static constexpr std::uint32_t kExtender = 2;
  static constexpr std::uint32_t kModel = 3;

  // A path entry for every component of `path` ("a/b/c.model"); the id of the last.
  std::uint64_t add_path(const std::string& path) {
    std::uint64_t parent = 0;
    std::string prefix;
    for (std::size_t start = 0; start <= path.size();) {
      auto end = path.find('/', start);
      if (end == std::string::npos) end = path.size();
      prefix += "/" + path.substr(start, end - start);
      auto [it, fresh] = ids_.try_emplace(prefix, 0x1000 + entries_.size());
      if (fresh) entries_.push_back({it->second, parent, path.substr(start, end - start)});
      parent = it->second;
      start = end + 1;
    }
    return parent;
  }

  // One entry named `name` under the entry `parent`, whatever characters the name holds.
  std::uint64_t add_entry(std::uint64_t parent, const std::string& name) {
    const std::uint64_t id = 0x1000 + entries_.size();
    entries_.push_back({id, parent, name});
    return id;
  }

  std::uint32_t string_id(const std::string& text) {
    return strings_.try_emplace(text, static_cast<std::uint32_t>(0x100 + 3 * strings_.size())).first->second;
  }

  // A visual whose merged geometry is the path id given (any id, also one without a path entry);
  // `bone_sets` are the node names of its render sets, in order.
  void add_visual(const std::string& path, const std::vector<VisualNode>& nodes, std::uint64_t geometry_id,
                  const std::vector<std::vector<std::string>>& bone_sets = {}) {
    Blob r{Bytes(112, 0), {}};
    const auto n = static_cast<std::uint32_t>(nodes.size());
    put(r.fixed, 0, n, 4);
    Bytes names, map_nodes, ids, matrices, parents;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      append(names, string_id(nodes[k].name), 4);
      append(map_nodes, k, 2);
      append(ids, string_id(nodes[k].name), 4);
      for (float v : nodes[k].matrix) append(matrices, std::bit_cast<std::uint32_t>(v), 4);
      append(parents, nodes[k].parent, 2);
    }
    r.children = {child(8, 0, names), child(16, 0, map_nodes), child(24, 0, ids), child(32, 0, matrices),
                  child(40, 0, parents)};
    put(r.fixed, 48, geometry_id, 8);
    put(r.fixed, 58, bone_sets.size(), 2);
    Blob sets{Bytes(40 * bone_sets.size(), 0), {}};
    for (std::size_t s = 0; s < bone_sets.size(); ++s) {
      put(sets.fixed, 40 * s, string_id("set" + std::to_string(s)), 4);
      put(sets.fixed, 40 * s + 25, bone_sets[s].size(), 1);
      Bytes bones;
      for (const auto& bone : bone_sets[s]) append(bones, string_id(bone), 4);
      sets.children.push_back(child(40 * s + 32, 40 * s, bones));
    }
    sets.field = 96;
    if (!bone_sets.empty()) r.children.push_back(std::move(sets));
    add_record(path, kVisual, std::move(r));
  }

  // A model whose visual is the path given (0 when empty).
  void add_model(const std::string& path, const std::string& visual_path) {
    Blob r{Bytes(40, 0), {}};
    if (!visual_path.empty()) put(r.fixed, 0, add_path(visual_path), 8);
    add_record(path, kModel, std::move(r));
  }

  void add_extender(const std::string& path, const std::vector<ExtenderNode>& nodes) {
    Blob r{Bytes(32, 0), {}};
    Bytes names, parents, matrices;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      append(names, string_id(nodes[k].name), 4);
      append(parents, nodes[k].parent.empty() ? 0xDEADu : string_id(nodes[k].parent), 4);
      for (float v : nodes[k].matrix) append(matrices, std::bit_cast<std::uint32_t>(v), 4);
    }
    put(r.fixed, 2, nodes.size(), 2);
    r.children = {child(8, 0, names), child(16, 0, parents), child(24, 0, matrices)};
    add_record(path, kExtender, std::move(r));
  }

  // A visual or extender record of one node whose arrays lie far past the data.
  void add_broken(const std::string& path, std::uint32_t kind) {
    Blob r{Bytes(kind == kVisual ? 112 : 32, 0), {}};
    put(r.fixed, kind == kVisual ? 0 : 2, 1, kind == kVisual ? 4 : 2);
    for (std::size_t field = 8; field <= (kind == kVisual ? 40u : 24u); field += 8) put(r.fixed, field, 1u << 30, 8);
    add_record(path, kind, std::move(r));
  }

  Bytes build() const {
    assets_bin_container::Contents contents{strings_, r2p_, entries_, {}};
    for (const auto& [kind, recs] : records_) {
      static constexpr std::size_t kSizes[] = {120, 112, 32, 40};
      const std::size_t size = kSizes[kind];
      Bytes db(16 + size * recs.size(), 0);
      put(db, 0, recs.size(), 8);
      for (std::size_t n = 0; n < recs.size(); ++n) place(db, 16 + size * n, recs[n]);
      contents.databases.emplace(kind, std::move(db));
    }
    return assets_bin_container::write(contents);
  }

 private:
  // Fixed bytes and the arrays they point to: child i's offset is written at `field` and counts
  // from `base` inside this blob.
  struct Blob {
    Bytes fixed;
    std::vector<Blob> children;
    std::size_t field = 0, base = 0;  // where the parent keeps this blob's offset, and what it counts from
  };
  static Blob child(std::size_t field, std::size_t base, Bytes bytes) { return {std::move(bytes), {}, field, base}; }
  using Entry = assets_bin_container::PathEntry;
  // Writes `blob` at `start` of `db` (its fixed bytes already reserved) and its arrays behind.
  static void place(Bytes& db, std::size_t start, const Blob& blob) {
    std::copy(blob.fixed.begin(), blob.fixed.end(), db.begin() + static_cast<std::ptrdiff_t>(start));
    for (const auto& child : blob.children) {
      db.resize((db.size() + 7) / 8 * 8, 0);
      const auto child_start = db.size();
      db.resize(child_start + child.fixed.size(), 0);
      put(db, start + child.field, child_start - (start + child.base), 8);
      place(db, child_start, child);
    }
  }
  void add_record(const std::string& path, std::uint32_t kind, Blob blob) {
    const auto id = add_path(path);
    auto& recs = records_[kind];
    r2p_.emplace_back(id, static_cast<std::uint32_t>(recs.size() << 8 | kind * 4));
    recs.push_back(std::move(blob));
  }

  std::vector<Entry> entries_;
  std::map<std::string, std::uint64_t> ids_;
  std::map<std::string, std::uint32_t> strings_;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> r2p_;
  std::map<std::uint32_t, std::vector<Blob>> records_{{kVisual, {}}, {kExtender, {}}, {kModel, {}}};
};

}  // namespace ship_forge
