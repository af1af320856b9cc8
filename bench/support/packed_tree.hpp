/*
 * Generates each file's text in memory, writes it below the plain folder and, when asked, appends
 * it to two packages while one index writer per package notes where the bytes landed.
 * make_packed_tree does this in a single pass, so all the forms hold the same paths and contents.
 * The index writers gather nodes, file records and names in separate buffers, which are joined
 * once the last file is in. The finished indexes are then read back through the dovuzeruro
 * library, and the resulting file systems are kept in the returned tree.
 */
#pragma once
// A game file tree written three ways into one temporary folder: as plain files below `unpacked/` (what
// grep and cp read), and packed into one index and package pair with every file stored and one with every
// file deflated (what the unpacker reads through its index file system). Texts are XML-like lines from a
// fixed seed; about one line in 4,000 holds "PASB018_Needle" (about 1,300 hits in 256 MiB, so that even 2 GiB
// stays below the search's hit limit).
#include "dovuzeruro/data/idx.hpp"
#include "krev_core/temp_dir.hpp"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qh_bench {

struct PackedTree {
  // Declared first and so destroyed last, after the tree has let go of the file systems opened
  // over files in it.
  krev_core::TempDir folder{"qh-packed-tree"};
  std::filesystem::path unpacked;  // the plain files
  // This and `deflated` stay null when the tree is made with `packed` false.
  std::shared_ptr<dovuzeruro::data::IdxVfs> stored;
  std::shared_ptr<dovuzeruro::data::IdxVfs> deflated;
  std::vector<std::string> paths;  // "content/d0/f0.xml", in the order written
  std::uint64_t bytes = 0;         // unpacked, all files
  std::uint64_t largest = 0;
  std::size_t folders = 0;
};

// Sizes from an environment variable in MiB, else the default.
inline std::uint64_t mebibytes_from_env(const char* name, std::uint64_t fallback) {
  // An empty variable counts as unset. "256" gives 268,435,456 bytes, while text without a leading
  // number gives 0 and not the fallback.
  if (const char* text = std::getenv(name); text != nullptr && *text != '\0') {
    return std::strtoull(text, nullptr, 10) * 1024 * 1024;
  }
  return fallback * 1024 * 1024;
}

namespace packed_tree_detail {

// Nodes and files are numbered by the order in which their records are appended, so a count must
// grow with its buffer. Names live in `strings`, and records refer to them by offset and length.
struct IdxWriter {
  std::vector<std::uint8_t> nodes;
  std::vector<std::uint8_t> files;
  std::string strings;
  // Keyed by the whole path prefix, since two folders may hold entries of the same name. The
  // transparent comparator lets a string_view be looked up without building a string.
  std::map<std::string, std::uint32_t, std::less<>> node_ids;
  std::uint32_t node_count = 0;
  std::uint32_t file_count = 0;

  // Lowest byte first on any host: 0x01020304 is written as 04 03 02 01.
  static void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  static void put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void text(std::vector<std::uint8_t>& out, std::string_view value) {
    // The offset is the length of `strings` before the name is appended, so both numbers must be
    // written first.
    put32(out, static_cast<std::uint32_t>(strings.size()));
    put32(out, static_cast<std::uint32_t>(value.size()));
    strings += value;
  }
  // Returns the node of the last component, adding the missing ones from the root down, so a
  // parent's number is always below its child's. After "content/d0/f0.xml" has made nodes 0, 1 and
  // 2, "content/d0/f1.xml" reuses 0 and 1 and adds only 3.
  std::uint32_t node_for(std::string_view path) {
    std::uint32_t parent = 0xFFFFFFFF;
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t slash = path.find('/', start);
      if (slash == std::string_view::npos) slash = path.size();
      const std::string_view prefix = path.substr(0, slash);
      auto found = node_ids.find(prefix);
      if (found == node_ids.end()) {
        put32(nodes, parent);
        text(nodes, path.substr(start, slash - start));
        found = node_ids.emplace(std::string(prefix), node_count++).first;
      }
      parent = found->second;
      start = slash + 1;
    }
    return parent;
  }
  // Appends one 40-byte record. `size` is the length inside the package and `unpacked` the length
  // of the contents; they are equal for a stored file.
  void add(std::string_view path, bool deflate, std::uint32_t crc, std::uint64_t offset, std::uint64_t size,
           std::uint64_t unpacked) {
    put32(files, node_for(path));
    put32(files, 0);  // the one package
    files.push_back(deflate ? 1 : 0);
    files.insert(files.end(), 3, 0);
    put32(files, crc);
    put64(files, offset);
    put64(files, size);
    put64(files, unpacked);
    ++file_count;
  }
  // Call it once, after the last add: it appends the package and method names to `strings`, and
  // must do so before the header records that buffer's size. "none" and "deflate" stand in the
  // order of the 0 and 1 that add writes.
  std::vector<std::uint8_t> bytes(std::string_view package) {
    std::vector<std::uint8_t> tail;
    text(tail, package);
    text(tail, "none");
    text(tail, "deflate");
    std::vector<std::uint8_t> out{'B', 'R', 'I', 'X'};
    for (std::uint32_t v :
         {0x01020304U, 1U, node_count, file_count, 1U, 2U, static_cast<std::uint32_t>(strings.size())})
      put32(out, v);
    // For a single "content/d0/f0.xml" in "stored_0001.pkg" this joins a 32-byte header, 36 bytes
    // of nodes, 40 of files, 24 of tail and 41 of names: 173 bytes.
    out.insert(out.end(), nodes.begin(), nodes.end());
    out.insert(out.end(), files.begin(), files.end());
    out.insert(out.end(), tail.begin(), tail.end());
    out.insert(out.end(), strings.begin(), strings.end());
    return out;
  }
};

// An output stream does not create folders, so the parents are made first. The check after the
// write also catches a file that could not be opened.
inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Throws when the library rejects the index, so a mismatch between IdxWriter and the reader stops
// the benchmark during setup.
inline std::shared_ptr<dovuzeruro::data::IdxVfs> open(const std::filesystem::path& idx,
                                                      const std::filesystem::path& packages) {
  auto parsed = dovuzeruro::data::IdxFile::read(idx);
  if (!parsed) throw std::runtime_error("the written index does not parse: " + parsed.error().to_string());
  std::vector<dovuzeruro::data::IdxFile> files{std::move(*parsed)};
  auto vfs = dovuzeruro::data::IdxVfs::from_idx_files(files, packages);
  if (!vfs) throw std::runtime_error("the written index does not open: " + vfs.error().to_string());
  return *vfs;
}

}  // namespace packed_tree_detail

// `total` bytes in files of `file_bytes` each (the last one shorter), `per_folder` files a folder. Only the
// needed forms are written: `packed` adds the two package pairs.
inline std::unique_ptr<PackedTree> make_packed_tree(std::uint64_t total, std::size_t file_bytes, std::size_t per_folder,
                                                    bool packed = true) {
  using namespace packed_tree_detail;
  // `file_bytes` and `per_folder` must be above zero: the first makes the loop below advance, the
  // second is a divisor.
  auto tree = std::make_unique<PackedTree>();
  const std::filesystem::path root = tree->folder.path();
  tree->unpacked = root / "unpacked";
  // The standard fixes this generator's sequence, and plain remainders are used in place of
  // library distributions, so the same arguments give the same texts everywhere.
  std::mt19937 random(7);
  const char* words[] = {"<Ship>", "armor", "hull", "turret", "speed", "</Ship>", "value=\"12\"", "name", "tier"};
  IdxWriter stored_idx;
  IdxWriter deflated_idx;
  std::ofstream stored_pkg;
  std::ofstream deflated_pkg;
  std::uint64_t stored_at = 0;
  std::uint64_t deflated_at = 0;
  if (packed) {
    std::filesystem::create_directories(root / "res_packages");
    stored_pkg.open(root / "res_packages/stored_0001.pkg", std::ios::binary);
    deflated_pkg.open(root / "res_packages/deflated_0001.pkg", std::ios::binary);
  }
  std::string text;
  std::vector<std::uint8_t> squeezed;
  for (std::size_t n = 0; tree->bytes < total; ++n) {
    // With a total of 2,500 and files of 1,000 bytes, the sizes are 1,000, 1,000 and 500.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(file_bytes, total - tree->bytes));
    text.clear();
    while (text.size() < want) {
      const int line_words = 4 + static_cast<int>(random() % 8);
      for (int w = 0; w < line_words; ++w) {
        text += words[random() % std::size(words)];
        text += ' ';
      }
      if (random() % 4000 == 0) text += "PASB018_Needle ";
      text += '\n';
    }
    // Lines are added whole and may overshoot, so the cut gives the exact size and can leave the
    // last line without its end.
    text.resize(want);
    if (n % per_folder == 0) ++tree->folders;
    const std::string path = "content/d" + std::to_string(n / per_folder) + "/f" + std::to_string(n) + ".xml";
    write_bytes(tree->unpacked / path, text);
    tree->paths.push_back(path);
    tree->bytes += text.size();
    tree->largest = std::max<std::uint64_t>(tree->largest, text.size());
    if (!packed) continue;
    const auto* data = reinterpret_cast<const Bytef*>(text.data());
    // Taken over the unpacked text, so both indexes carry the same checksum.
    const auto crc = static_cast<std::uint32_t>(crc32(0, data, static_cast<uInt>(text.size())));
    stored_idx.add(path, false, crc, stored_at, text.size(), text.size());
    stored_pkg.write(text.data(), static_cast<std::streamsize>(text.size()));
    stored_at += text.size();
    // Goes in as the buffer's capacity and comes back as the compressed length; only that many
    // bytes of `squeezed` belong to this file.
    uLongf squeezed_size = compressBound(static_cast<uLong>(text.size()));
    squeezed.resize(squeezed_size);
    compress2(squeezed.data(), &squeezed_size, data, static_cast<uLong>(text.size()), 6);
    deflated_idx.add(path, true, crc, deflated_at, squeezed_size, text.size());
    deflated_pkg.write(reinterpret_cast<const char*>(squeezed.data()), static_cast<std::streamsize>(squeezed_size));
    deflated_at += squeezed_size;
  }
  if (packed) {
    // Closing flushes what the streams still buffer, so the packages are complete on disk before
    // the indexes are opened over them.
    stored_pkg.close();
    deflated_pkg.close();
    const auto idx = stored_idx.bytes("stored_0001.pkg");
    write_bytes(root / "idx/stored.idx", std::string_view(reinterpret_cast<const char*>(idx.data()), idx.size()));
    const auto didx = deflated_idx.bytes("deflated_0001.pkg");
    write_bytes(root / "idx/deflated.idx", std::string_view(reinterpret_cast<const char*>(didx.data()), didx.size()));
    tree->stored = open(root / "idx/stored.idx", root / "res_packages");
    tree->deflated = open(root / "idx/deflated.idx", root / "res_packages");
  }
  return tree;
}

}  // namespace qh_bench
