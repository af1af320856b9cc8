/*
 * Builds index and package files in memory and moves them to and from disk. A test adds files to
 * an Idx, which appends their data to a package buffer and keeps a record of each; it may then
 * falsify the records, names or lists, and bytes() writes them out as they stand, without checking
 * them. The package buffer belongs to the caller and has to be written separately.
 */
#pragma once
// Writes small .idx/.pkg files with chosen faults, for tests and benchmarks.

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace idx_forge {

using Bytes = std::vector<std::uint8_t>;

// Appends the value with its lowest byte first, whatever the byte order of the machine.
inline void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void put64(Bytes& b, std::uint64_t v) {
  put32(b, static_cast<std::uint32_t>(v));
  put32(b, static_cast<std::uint32_t>(v >> 32));
}

// compressBound gives the largest size the result can take; compress2 then sets the real size, and
// the buffer is cut to it.
inline Bytes deflate(const Bytes& data) {
  uLongf size = compressBound(data.size());
  Bytes out(size);
  compress2(out.data(), &size, data.data(), data.size(), 6);
  out.resize(size);
  return out;
}

inline std::uint32_t crc(const Bytes& data) {
  return static_cast<std::uint32_t>(::crc32(0, data.data(), static_cast<uInt>(data.size())));
}

// One file record. The checksum and unpacked_size describe the plain data, while offset and size
// describe the bytes in the package. Volume and compression are positions in the lists of Idx.
struct Entry {
  std::string path;  // "a/b.txt"
  std::uint32_t volume = 0;
  std::uint8_t compression = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t offset = 0, size = 0, unpacked_size = 0;
};

// Nodes hold a parent number and a name, and node_ids maps a path with a leading slash to its node
// number. The two must agree, or a file record points at the wrong node.
struct Idx {
  std::vector<std::string> volumes{"a.pkg"};
  std::vector<std::string> compressions{"none", "deflate"};
  std::vector<Entry> entries;
  std::map<std::string, std::uint32_t> node_ids;
  std::vector<std::pair<std::uint32_t, std::string>> nodes;

  // Appends `data` to `package` (stored or deflated) and records its entry.
  Entry& add(std::string path, Bytes& package, const Bytes& data, bool deflated, std::uint32_t volume = 0) {
    const Bytes packed = deflated ? deflate(data) : data;
    // The offset is the package's size before the data is appended, so the record has to be made
    // first.
    Entry e{std::move(path), volume,     static_cast<std::uint8_t>(deflated ? 1 : 0), crc(data), package.size(),
            packed.size(),   data.size()};
    package.insert(package.end(), packed.begin(), packed.end());
    entries.push_back(e);
    // The reference is good only until the next add, which may move the entries.
    return entries.back();
  }

  // Walks the path from the top, creates the nodes that are missing and returns the last one. With
  // no nodes yet, a/b.txt gives node 0 (no parent, a) and node 1 (parent 0, b.txt); a/c.txt then
  // reuses node 0 and adds node 2. Parents therefore come before their children.
  std::uint32_t node_for(const std::string& path) {
    std::uint32_t parent = 0xFFFFFFFF;
    std::string prefix;
    std::size_t start = 0;
    while (true) {
      const auto slash = path.find('/', start);
      const auto name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      prefix += "/" + name;
      auto [it, inserted] = node_ids.try_emplace(prefix, static_cast<std::uint32_t>(nodes.size()));
      if (inserted) nodes.emplace_back(parent, name);
      parent = it->second;
      if (slash == std::string::npos) return parent;
      start = slash + 1;
    }
  }

  // The nodes are completed first, because their table and count depend on them. The header is
  // written after the tables are built, since it holds the length of the name text that they
  // collect.
  Bytes bytes() {
    std::vector<std::uint32_t> file_nodes;
    for (const auto& e : entries) file_nodes.push_back(node_for(e.path));
    std::string strings;
    // Writes a name as its position in the shared name text and its length, then appends the name
    // there.
    auto text = [&](Bytes& b, std::string_view s) {
      put32(b, static_cast<std::uint32_t>(strings.size()));
      put32(b, static_cast<std::uint32_t>(s.size()));
      strings += s;
    };
    Bytes tables;
    for (const auto& [parent, name] : nodes) {
      put32(tables, parent);
      text(tables, name);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto& e = entries[i];
      put32(tables, file_nodes[i]);
      put32(tables, e.volume);
      // Three zero bytes fill the method up to four, which makes a file record 40 bytes long.
      tables.insert(tables.end(), {e.compression, 0, 0, 0});
      put32(tables, e.crc32);
      put64(tables, e.offset);
      put64(tables, e.size);
      put64(tables, e.unpacked_size);
    }
    for (const auto& v : volumes) text(tables, v);
    for (const auto& c : compressions) text(tables, c);
    Bytes out{'B', 'R', 'I', 'X'};
    // Seven numbers after the four magic bytes make a header of 32 bytes, with the node count at
    // byte 12 and the file count at byte 16.
    for (std::uint32_t v :
         {0x01020304u, 1u, std::uint32_t(nodes.size()), std::uint32_t(entries.size()), std::uint32_t(volumes.size()),
          std::uint32_t(compressions.size()), std::uint32_t(strings.size())}) {
      put32(out, v);
    }
    out.insert(out.end(), tables.begin(), tables.end());
    out.insert(out.end(), strings.begin(), strings.end());
    return out;
  }
};

// Creates the parent folders and replaces an existing file. The stream closes at the end of the
// statement, so the file can be read right after the call.
inline void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty result, the same as an empty file.
inline Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace idx_forge
