#pragma once
// Writes small assets.bin files for tests: path entries, string ids, skeleton-extender prototypes and
// records of any other kind given as bytes, laid out as the format describes (offsets from 16, 56 and
// 80; records then their arrays).

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace assets_forge {

using Bytes = std::vector<std::uint8_t>;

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
    Bytes out(112, 0);
    auto align = [&](std::size_t to) { out.resize((out.size() + to - 1) / to * to, 0); };
    auto at = [&](std::size_t pos, std::uint64_t v, int width) {
      for (int i = 0; i < width; ++i) out[pos + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    auto append = [&](std::uint64_t v, int width) {
      for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto table = [&](const std::vector<std::pair<std::uint64_t, std::uint32_t>>& items, int key_width, std::size_t base,
                     std::size_t header) {
      const std::size_t slots = 2 * items.size() + 1;
      std::vector<std::optional<std::pair<std::uint64_t, std::uint32_t>>> placed(slots);
      for (const auto& item : items) {
        auto slot = item.first % slots;
        while (placed[slot]) slot = (slot + 1) % slots;
        placed[slot] = item;
      }
      align(8);
      at(header, slots, 4);
      at(header + 8, out.size() - base, 8);
      for (const auto& p : placed) {
        append(p ? p->first : 0, key_width / 2);
        append(p ? 1 : 0, key_width / 2);
      }
      at(header + 16, out.size() - base, 8);
      for (const auto& p : placed) append(p ? p->second : 0, 4);
    };

    std::vector<std::pair<std::uint64_t, std::uint32_t>> string_slots;
    std::string data;
    for (const auto& [text, id] : strings_) {
      string_slots.emplace_back(id, static_cast<std::uint32_t>(data.size()));
      data += text + '\0';
    }
    table(string_slots, 8, 16, 16);
    align(8);
    at(40, data.size(), 4);
    at(48, out.size() - 16, 8);
    out.insert(out.end(), data.begin(), data.end());
    table(r2p_, 16, 56, 56);

    align(8);
    const auto paths_at = out.size();
    at(80, entries_.size(), 4);
    at(88, paths_at - 80, 8);
    out.resize(out.size() + 32 * entries_.size(), 0);
    for (std::size_t n = 0; n < entries_.size(); ++n) {
      const auto entry = paths_at + 32 * n;
      at(entry, entries_[n].self_id, 8);
      at(entry + 8, entries_[n].parent_id, 8);
      at(entry + 16, entries_[n].name.size() + 1, 4);
      at(entry + 24, out.size() - (entry + 16), 8);
      out.insert(out.end(), entries_[n].name.begin(), entries_[n].name.end());
      out.push_back(0);
    }

    align(8);
    const auto dbs_at = out.size();
    at(96, 10, 4);
    at(104, dbs_at - 16, 8);
    out.resize(out.size() + 24 * 10, 0);
    for (const auto& [kind, recs] : records_) {
      const std::size_t size = kRecordSizes[kind];
      Bytes db(16 + size * recs.size(), 0);
      for (int i = 0; i < 8; ++i) db[i] = static_cast<std::uint8_t>(recs.size() >> (8 * i));
      for (std::size_t n = 0; n < recs.size(); ++n) {
        const auto& e = recs[n];
        const auto start = 16 + size * n;
        if (kind != kExtender) {
          const std::size_t kept = std::min(e.raw.size(), size);  // a model added without a record has none
          if (kept > 0) std::copy_n(e.raw.begin(), kept, db.begin() + static_cast<std::ptrdiff_t>(start));
          if (e.raw.size() > size) db.insert(db.end(), e.raw.begin() + static_cast<std::ptrdiff_t>(size), e.raw.end());
          continue;
        }
        auto put = [&](std::size_t pos, std::uint64_t v, int width) {
          for (int i = 0; i < width; ++i) db[pos + i] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        put(start + 2, e.names.size(), 2);
        std::uint64_t offsets[3];
        for (int array = 0; array < 3; ++array) {
          offsets[array] = db.size() - start;
          for (std::size_t k = 0; k < e.names.size(); ++k) {
            if (array < 2) {
              for (int i = 0; i < 4; ++i) db.push_back(static_cast<std::uint8_t>(e.names[k] >> (8 * i)));
              continue;
            }
            for (int m = 0; m < 16; ++m) {
              const float v = m == 14 ? e.z[k] : (m % 5 == 0 ? 1.0F : 0.0F);
              const auto bits = std::bit_cast<std::uint32_t>(v);
              for (int i = 0; i < 4; ++i) db.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
            }
          }
        }
        if (e.broken) offsets[0] = 1u << 30;
        for (int array = 0; array < 3; ++array) put(start + 8 + 8 * array, offsets[array], 8);
      }
      align(16);
      const auto entry = dbs_at + 24 * kind;
      at(entry, kind, 4);
      at(entry + 8, db.size(), 4);
      at(entry + 16, out.size() - entry, 8);
      out.insert(out.end(), db.begin(), db.end());
    }
    out[0] = 0x42, out[1] = 0x44, out[2] = 0x57, out[3] = 0x42;  // 0x42574442 little-endian
    at(4, 0x01010000, 4);
    return out;
  }

 private:
  struct Entry {
    std::uint64_t self_id = 0, parent_id = 0;
    std::string name;
  };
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
