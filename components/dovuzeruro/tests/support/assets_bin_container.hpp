#pragma once
// Lays out the container of a test assets.bin (header, string table, resource-to-prototype table,
// path entries, database table) around database data that the test's own forge has built, with the
// table offsets counted from 16, 56 and 80 as the format has them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace assets_bin_container {

using Bytes = std::vector<std::uint8_t>;

struct PathEntry {
  std::uint64_t self_id = 0, parent_id = 0;
  std::string name;
};

struct Contents {
  std::map<std::string, std::uint32_t> strings;              // text -> string id
  std::vector<std::pair<std::uint64_t, std::uint32_t>> r2p;  // path id -> resource-to-prototype value
  std::vector<PathEntry> entries;
  std::map<std::uint32_t, Bytes> databases;  // kind -> data: record count, records, then their arrays
};

inline void put(Bytes& b, std::size_t pos, std::uint64_t v, int width) {
  for (int i = 0; i < width; ++i) b[pos + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void append(Bytes& b, std::uint64_t v, int width) {
  for (int i = 0; i < width; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline Bytes write(const Contents& contents) {
  Bytes out(112, 0);
  auto align = [&](std::size_t to) { out.resize((out.size() + to - 1) / to * to, 0); };
  // Open addressing from key mod slots, as the reader probes; twice the items plus one keeps a free slot.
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
    put(out, header, slots, 4);
    put(out, header + 8, out.size() - base, 8);
    for (const auto& p : placed) {
      append(out, p ? p->first : 0, key_width / 2);
      append(out, p ? 1 : 0, key_width / 2);
    }
    put(out, header + 16, out.size() - base, 8);
    for (const auto& p : placed) append(out, p ? p->second : 0, 4);
  };

  std::vector<std::pair<std::uint64_t, std::uint32_t>> string_slots;
  std::string data;
  for (const auto& [text, id] : contents.strings) {
    string_slots.emplace_back(id, static_cast<std::uint32_t>(data.size()));
    data += text + '\0';
  }
  table(string_slots, 8, 16, 16);
  align(8);
  put(out, 40, data.size(), 4);
  put(out, 48, out.size() - 16, 8);
  out.insert(out.end(), data.begin(), data.end());
  table(contents.r2p, 16, 56, 56);

  align(8);
  const auto paths_at = out.size();
  const auto& entries = contents.entries;
  put(out, 80, entries.size(), 4);
  put(out, 88, paths_at - 80, 8);
  out.resize(out.size() + 32 * entries.size(), 0);
  for (std::size_t n = 0; n < entries.size(); ++n) {
    const auto entry = paths_at + 32 * n;
    put(out, entry, entries[n].self_id, 8);
    put(out, entry + 8, entries[n].parent_id, 8);
    put(out, entry + 16, entries[n].name.size() + 1, 4);
    put(out, entry + 24, out.size() - (entry + 16), 8);
    out.insert(out.end(), entries[n].name.begin(), entries[n].name.end());
    out.push_back(0);
  }

  align(8);
  const auto dbs_at = out.size();
  put(out, 96, 10, 4);
  put(out, 104, dbs_at - 16, 8);
  out.resize(out.size() + 24 * 10, 0);
  for (const auto& [kind, db] : contents.databases) {
    align(16);
    const auto entry = dbs_at + 24 * kind;
    put(out, entry, kind, 4);
    put(out, entry + 8, db.size(), 4);
    put(out, entry + 16, out.size() - entry, 8);
    out.insert(out.end(), db.begin(), db.end());
  }
  put(out, 0, 0x42574442, 4);
  put(out, 4, 0x01010000, 4);
  return out;
}

}  // namespace assets_bin_container
