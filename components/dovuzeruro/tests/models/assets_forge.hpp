#pragma once
// Writes small assets.bin files for tests: path entries, string ids, skeleton-extender prototypes and
// records of any other kind given as bytes, laid out as the format describes (offsets from 16, 56 and
// 80; records then their arrays).

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "../support/assets_bin_container.hpp"

namespace assets_forge {

using Bytes = std::vector<std::uint8_t>;
using assets_bin_container::append;
using assets_bin_container::put;

struct Node {
  std::string name;
  float z = 0;
};

class Forge {
 public:
  static constexpr std::uint32_t kMaterial = 0;
  static constexpr std::uint32_t kVisual = 1;
  static constexpr std::uint32_t kExtender = 2;
  static constexpr std::uint32_t kModel = 3;
  static constexpr std::size_t kRecordSizes[] = {120, 112, 32, 40};

  // A path entry for every component of `path` ("a/b/c.model"), without a prototype.
  std::uint64_t add_path(const std::string& path) {
    std::uint64_t parent = 0;
    std::string prefix;
    for (std::size_t start = 0; start <= path.size();) {
      auto end = path.find('/', start);
      if (end == std::string::npos) end = path.size();
      prefix += "/" + path.substr(start, end - start);
      auto [it, fresh] = ids_.try_emplace(prefix, entries_.size() + 1);
      if (fresh) entries_.push_back({it->second, parent, path.substr(start, end - start)});
      parent = it->second;
      start = end + 1;
    }
    return parent;
  }
  void add_model(const std::string& path) { add_prototype(path, kModel, Extender{}); }
  // A model record whose visual is the resource with path id `visual`.
  std::uint64_t add_model(const std::string& path, std::uint64_t visual) {
    Bytes record(kRecordSizes[kModel], 0);
    for (int i = 0; i < 8; ++i) record[i] = static_cast<std::uint8_t>(visual >> (8 * i));
    return add_record(path, kModel, std::move(record));
  }
  // A record of `kind` as it stands; its offsets can only point into itself. Bytes beyond the record
  // size (arrays its offsets point at) follow the database's records, so only the database's one
  // record may have them.
  std::uint64_t add_record(const std::string& path, std::uint32_t kind, Bytes record) {
    Extender e;
    e.raw = std::move(record);
    if (e.raw.size() < kRecordSizes[kind]) e.raw.resize(kRecordSizes[kind], 0);
    return add_prototype(path, kind, std::move(e));
  }
  // An id in the string table, for names inside records.
  std::uint32_t string_id(const std::string& text) {
    return strings_.try_emplace(text, static_cast<std::uint32_t>(0x100 + 3 * strings_.size())).first->second;
  }
  void add_extender(const std::string& path, std::vector<Node> nodes) {
    Extender e;
    for (auto& node : nodes) {
      e.names.push_back(string_id(node.name));
      e.z.push_back(node.z);
    }
    add_prototype(path, kExtender, std::move(e));
  }
  // An extender record whose node-name array lies past the end of the data.
  void add_broken_extender(const std::string& path) {
    Extender e;
    e.names = {string_id("EP_Fire_1")};
    e.z = {0};
    e.broken = true;
    add_prototype(path, kExtender, std::move(e));
  }

  Bytes build() const {
    assets_bin_container::Contents contents{strings_, r2p_, entries_, {}};
    for (const auto& [kind, recs] : records_) {
      const std::size_t size = kRecordSizes[kind];
      Bytes db(16 + size * recs.size(), 0);
      put(db, 0, recs.size(), 8);
      for (std::size_t n = 0; n < recs.size(); ++n) {
        const auto& e = recs[n];
        const auto start = 16 + size * n;
        if (kind != kExtender) {
          const std::size_t kept = std::min(e.raw.size(), size);  // a model added without a record has none
          if (kept > 0) std::copy_n(e.raw.begin(), kept, db.begin() + static_cast<std::ptrdiff_t>(start));
          if (e.raw.size() > size) db.insert(db.end(), e.raw.begin() + static_cast<std::ptrdiff_t>(size), e.raw.end());
          continue;
        }
        put(db, start + 2, e.names.size(), 2);
        std::uint64_t offsets[3];
        for (int array = 0; array < 3; ++array) {
          offsets[array] = db.size() - start;
          for (std::size_t k = 0; k < e.names.size(); ++k) {
            if (array < 2) {
              append(db, e.names[k], 4);
              continue;
            }
            for (int m = 0; m < 16; ++m) {
              const float v = m == 14 ? e.z[k] : (m % 5 == 0 ? 1.0F : 0.0F);
              append(db, std::bit_cast<std::uint32_t>(v), 4);
            }
          }
        }
        if (e.broken) offsets[0] = 1u << 30;
        for (int array = 0; array < 3; ++array) put(db, start + 8 + 8 * array, offsets[array], 8);
      }
      contents.databases.emplace(kind, std::move(db));
    }
    return assets_bin_container::write(contents);
  }

 private:
  using Entry = assets_bin_container::PathEntry;
  struct Extender {
    std::vector<std::uint32_t> names;
    std::vector<float> z;
    bool broken = false;
    Bytes raw;  // the whole record of other kinds
  };

  std::uint64_t add_prototype(const std::string& path, std::uint32_t kind, Extender e) {
    const auto id = add_path(path);
    auto& recs = records_[kind];
    r2p_.emplace_back(id, static_cast<std::uint32_t>(recs.size() << 8 | kind * 4));
    recs.push_back(std::move(e));
    return id;
  }

  std::vector<Entry> entries_;
  std::map<std::string, std::uint64_t> ids_;
  std::map<std::string, std::uint32_t> strings_;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> r2p_;
  std::map<std::uint32_t, std::vector<Extender>> records_{{kModel, {}}, {kExtender, {}}};
};

}  // namespace assets_forge
