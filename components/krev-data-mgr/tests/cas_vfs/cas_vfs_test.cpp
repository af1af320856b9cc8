#include "krev_data_mgr/cas_vfs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <sstream>

#include "krev_core/temp_dir.hpp"
#include "krev_data_mgr/cas.hpp"

namespace {

namespace fs = std::filesystem;
using dovuzeruro::data::VfsErrorKind;
using krev_data_mgr::BuildMetadata;
using krev_data_mgr::CasStore;
using krev_data_mgr::CasVfs;
using krev_data_mgr::CasVfsNode;
using krev_data_mgr::open_dumped_build;

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> children(const CasVfs& vfs, const std::string& path) {
  const auto& node = vfs.entries().at(path);
  const auto* directory = std::get_if<CasVfsNode::Directory>(&node.value);
  return directory ? directory->children : std::vector<std::string>{"<file>"};
}

// A cache folder with one build whose files lie in the store.
struct DumpFixture : ::testing::Test {
  krev_core::TempDir dir;
  fs::path cas_root = dir.path() / "common";
  fs::path build_dir = dir.path() / "14.1.0_123";
  BuildMetadata metadata;

  void SetUp() override {
    metadata.version = "14.1.0";
    metadata.build = 123;
    metadata.files["gui/icons/a.png"] = *CasStore::put(cas_root, std::string_view("alpha"));
    metadata.files["content/x.bin"] = *CasStore::put(cas_root, std::string_view("x-bytes"));
    metadata.derived["game_params.rkyv"] = *CasStore::put(cas_root, std::string_view("params"));
    fs::create_directories(build_dir);
    ASSERT_TRUE(metadata.save(build_dir / "metadata.toml"));
  }
};

TEST(CasVfsCollect, NormalisesKeysAndBuildsSortedListings) {
  const std::map<std::string, std::string> files = {
      {"gui/a.png", "h1"}, {"gui\\b.png", "h2"}, {"/gui/c.png", "h3"}, {"Gui/d.png", "h4"}, {"top.txt", "h5"}};
  const auto vfs = CasVfs::collect_entries("/store", files);
  EXPECT_EQ(children(vfs, "/"), (std::vector<std::string>{"Gui", "gui", "top.txt"}));
  EXPECT_EQ(children(vfs, "/gui"), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
  EXPECT_EQ(vfs.entries().at("/gui/b.png"), (CasVfsNode{CasVfsNode::File{"h2"}}));
  EXPECT_EQ(vfs.entries().size(), 8u);
  EXPECT_EQ(vfs.cas_root(), fs::path("/store"));
}

TEST(CasVfsCollect, EdgeKeys) {
  struct Case {
    std::map<std::string, std::string> files;
    std::string path;
    std::vector<std::string> listed;  // "<file>" for a File node
  };
  const std::vector<Case> cases = {
      // Later key in key order wins for the same path.
      {{{"/a/b", "first"}, {"a\\b", "second"}}, "/a", {"b"}},
      // A path that is a file and above another file stays a file, whichever comes first.
      {{{"a", "h"}, {"a/b", "h"}}, "/a", {"<file>"}},
      {{{"a/b", "h"}, {"a\\", "h"}, {"a", "h"}}, "/a", {"<file>"}},
      // A trailing "/" keeps an empty child name.
      {{{"a/", "h"}}, "/a", {""}},
      {{{"a/", "h"}}, "/a/", {"<file>"}},
      // An empty key makes the root a file.
      {{{"", "h"}, {"x", "h"}}, "/", {"<file>"}},
      // Dot components are not resolved.
      {{{"a/../b", "h"}}, "/a/..", {"b"}},
  };
  for (const auto& c : cases) {
    const auto vfs = CasVfs::collect_entries("/store", c.files);
    ASSERT_TRUE(vfs.entries().contains(c.path)) << c.path;
    EXPECT_EQ(children(vfs, c.path), c.listed) << c.path;
  }
  const auto later = CasVfs::collect_entries("/store", {{"/a/b", "first"}, {"a\\b", "second"}});
  EXPECT_EQ(later.entries().at("/a/b"), (CasVfsNode{CasVfsNode::File{"second"}}));
}

// The tree of the steps as they read, one key at a time and every ancestor walked to the root, against the
// tree the program builds, over many small maps whose keys collide, nest under files and end in slashes.
TEST(CasVfsCollect, AgreesWithAStepByStepTreeOnRandomKeys) {
  using Entries = std::map<std::string, CasVfsNode>;
  const auto step_by_step = [](const std::map<std::string, std::string>& files) {
    Entries entries{{"/", CasVfsNode{CasVfsNode::Directory{}}}};
    for (const auto& [key, hash] : files) {
      std::string path = key;
      std::ranges::replace(path, '\\', '/');
      path = "/" + path.substr(std::min(path.find_first_not_of('/'), path.size()));
      entries.insert_or_assign(path, CasVfsNode{CasVfsNode::File{hash}});
      std::string current = path;
      while (true) {
        const auto slash = current.rfind('/');
        const std::string child = current.substr(slash + 1);
        const std::string parent = slash == 0 ? "/" : current.substr(0, slash);
        auto& node = entries.try_emplace(parent, CasVfsNode{CasVfsNode::Directory{}}).first->second;
        if (auto* directory = std::get_if<CasVfsNode::Directory>(&node.value)) directory->children.push_back(child);
        if (parent == "/") break;
        current = parent;
      }
    }
    for (auto& [path, node] : entries) {
      if (auto* directory = std::get_if<CasVfsNode::Directory>(&node.value)) {
        std::ranges::sort(directory->children);
        directory->children.erase(std::ranges::unique(directory->children).begin(), directory->children.end());
      }
    }
    return entries;
  };
  std::mt19937 random(29);
  const std::string letters = "ab/\\";
  for (int round = 0; round < 5000; ++round) {
    std::map<std::string, std::string> files;
    const auto count = std::uniform_int_distribution<int>(1, 6)(random);
    for (int i = 0; i < count; ++i) {
      std::string key;
      for (auto n = std::uniform_int_distribution<int>(0, 5)(random); n > 0; --n)
        key += letters[std::uniform_int_distribution<std::size_t>(0, letters.size() - 1)(random)];
      files[key] = "h" + std::to_string(i);
    }
    const auto vfs = CasVfs::collect_entries("/store", files);
    const Entries built(vfs.entries().begin(), vfs.entries().end());
    ASSERT_EQ(built, step_by_step(files)) << ::testing::PrintToString(files);
  }
  // A key below a later file stays in the tree, listed nowhere.
  const auto vfs = CasVfs::collect_entries("/store", {{"x/a/b", "h1"}, {"x\\a", "h2"}});
  EXPECT_EQ(vfs.entries().at("/x/a"), (CasVfsNode{CasVfsNode::File{"h2"}}));
  EXPECT_EQ(vfs.entries().at("/x/a/b"), (CasVfsNode{CasVfsNode::File{"h1"}}));
  EXPECT_EQ(children(vfs, "/x"), std::vector<std::string>{"a"});
}

// Every answer a file system gives for `path`, as one text.
std::string answers(const dovuzeruro::data::FileSystem& fs, std::string_view path) {
  std::string out;
  const auto exists = fs.exists(path);
  out += exists ? (*exists ? "exists" : "absent") : "exists: " + exists.error().to_string();
  const auto listed = fs.read_dir(path);
  out += "\nlisted:";
  if (listed) {
    for (const auto& name : *listed) out += " [" + name + "]";
  } else {
    out += " " + listed.error().to_string();
  }
  const auto metadata = fs.metadata(path);
  out += "\nmetadata: ";
  out += metadata ? (metadata->is_dir() ? "folder " : "file ") + std::to_string(metadata->len)
                  : metadata.error().to_string();
  const auto reader = fs.open_file(path);
  out += "\nread: ";
  out += reader ? std::string(reader->content().data(), reader->content().data() + reader->content().size())
                : reader.error().to_string();
  return out;
}

TEST(CasFilesView, ServesOnlyKeysTheTreeKeepsAsTheyStand) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"gui/a.png", true},   {"a/../b", true}, {"top", true},     {"", false},
      {"/gui/a.png", false}, {"gui/", false},  {"gui//a", false}, {"gui\\a.png", false},
  };
  for (const auto& [key, served] : cases) {
    const std::map<std::string, std::string> files = {{"x/y", "h"}, {key, "h"}};
    EXPECT_EQ(krev_data_mgr::CasFilesView::serves(files), served) << key;
    BuildMetadata metadata;
    metadata.files = files;
    const auto root = CasVfs::view_parts("/build", "/store", metadata);
    EXPECT_EQ(dynamic_cast<const krev_data_mgr::CasFilesView*>(root.fs().get()) != nullptr, served) << key;
  }
}

// The view of a table against the tree built from it, on tables whose keys nest, sort "a" and "a.b" before
// "a/b", lie below files and (some) need the tree's changes: every answer for every path of the tree, for
// paths just beside them and for random ones is the same.
TEST(CasFilesView, AnswersAsTheTreeDoesOnRandomTables) {
  krev_core::TempDir dir;
  const fs::path cas_root = dir.path() / "common";
  std::vector<std::string> hashes = {*CasStore::put(cas_root, std::string_view("alpha")),
                                     *CasStore::put(cas_root, std::string_view("")), "not-a-hash"};
  const std::string swept = *CasStore::put(cas_root, std::string_view("swept"));
  fs::remove(*CasStore::object_path(cas_root, swept));
  hashes.push_back(swept);

  std::mt19937 random(41);
  const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  const auto part = [&](std::string_view letters, int longest) {
    std::string text;
    for (int n = pick(1, longest); n > 0; --n) text += letters[static_cast<std::size_t>(pick(0, letters.size() - 1))];
    return text;
  };
  std::size_t viewed = 0;
  for (int round = 0; round < 3000; ++round) {
    BuildMetadata metadata;
    for (int i = pick(1, 6); i > 0; --i) {
      std::string key = part("ab.", 2);
      for (int depth = pick(0, 2); depth > 0; --depth) key += "/" + part("ab.", 2);
      metadata.files[key] = hashes[static_cast<std::size_t>(pick(0, hashes.size() - 1))];
    }
    if (pick(0, 3) == 0) metadata.files[part("ab./\\", 5)] = hashes[0];

    const auto tree = CasVfs::collect_entries(cas_root, metadata.files);
    const auto root = CasVfs::view_parts(dir.path() / "build", cas_root, metadata);
    viewed += dynamic_cast<const krev_data_mgr::CasFilesView*>(root.fs().get()) != nullptr;
    std::vector<std::string> paths = {"", "/", "//"};
    for (const auto& [path, node] : tree.entries()) {
      paths.push_back(path);
      paths.push_back(path + "/");
      paths.push_back(path.substr(1));
      paths.push_back(path + ".");
    }
    for (int i = 0; i < 8; ++i) paths.push_back("/" + part("ab./", 5));
    for (const auto& path : paths)
      ASSERT_EQ(answers(*root.fs(), path), answers(tree, path))
          << path << " in " << ::testing::PrintToString(metadata.files);
  }
  // Most tables are served by the view itself.
  EXPECT_GT(viewed, 1500u);
}

TEST_F(DumpFixture, ServesStoreObjects) {
  const auto build = open_dumped_build(build_dir);
  ASSERT_TRUE(build);
  EXPECT_EQ(build->cas_root, cas_root);
  const auto root = CasVfs::open(*build);
  for (const auto* path : {"", "/"}) {
    EXPECT_EQ(root.fs()->exists(path), true);
    EXPECT_EQ(root.fs()->read_dir(path), (std::vector<std::string>{"content", "gui"}));
  }
  const auto file = root.join("gui/icons/a.png");
  ASSERT_TRUE(file);
  const auto bytes = file->read_bytes();
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "alpha");
  EXPECT_EQ(file->metadata()->len, 5u);
  EXPECT_TRUE(root.join("gui")->metadata()->is_dir());
  EXPECT_EQ(root.join("gui")->metadata()->len, 0u);

  EXPECT_EQ(root.join("GUI/icons/a.png")->exists(), false);
  EXPECT_EQ(root.join("nope")->metadata().error().kind, VfsErrorKind::NotFound);
  EXPECT_EQ(root.join("gui")->open_file().error().message, "not a file");
  EXPECT_EQ(file->read_dir().error().kind, VfsErrorKind::NotADirectory);

  // A swept object: still listed, but unreadable.
  fs::remove(*CasStore::object_path(cas_root, metadata.files["gui/icons/a.png"]));
  EXPECT_EQ(file->exists(), true);
  EXPECT_EQ(file->metadata().error().kind, VfsErrorKind::Io);
  EXPECT_EQ(file->open_file().error().kind, VfsErrorKind::Io);
}

std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::string read_plainly(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string served(const CasVfs& vfs, std::string_view path) {
  const auto reader = vfs.open_file(path);
  if (!reader) return "error: " + reader.error().to_string();
  return {reader->content().data(), reader->content().data() + reader->content().size()};
}

// The first read of a file learns its object's size, later ones reuse the size seen then: both serve what a
// plain read of the object gives, around the sizes where the reader changes its buffer.
TEST(CasVfsRead, FirstAndLaterReadsServeTheObjectsBytes) {
  krev_core::TempDir dir;
  std::map<std::string, std::string> files;
  const std::size_t sizes[] = {0,
                               1,
                               4095,
                               4096,
                               4097,
                               (16u << 10) - 1,
                               16u << 10,
                               (16u << 10) + 1,
                               (1u << 20) - 1,
                               1u << 20,
                               (1u << 20) + 1,
                               3u << 20};
  for (const auto size : sizes)
    files["f" + std::to_string(size)] = *CasStore::put(dir.path(), random_bytes(size, static_cast<unsigned>(size)));
  const auto vfs = CasVfs::collect_entries(dir.path(), files);
  for (const auto size : sizes) {
    const auto name = "f" + std::to_string(size);
    const auto plain = read_plainly(*CasStore::object_path(dir.path(), files[name]));
    ASSERT_EQ(plain.size(), size);
    for (const auto* round : {"first", "later", "again"}) EXPECT_EQ(served(vfs, "/" + name), plain) << name << round;
  }
}

// A file of the store that is no longer the size its object had when read is refused, never served in part
// or cut at the old size; the read after that takes the file as it is, so a repaired object serves again.
TEST(CasVfsRead, AnObjectOfAnotherSizeThanSeenIsAnError) {
  struct Case {
    const char* what;
    std::size_t size;
    std::function<void(const fs::path&)> change;
    const char* cause;
  };
  const auto grow = [](const fs::path& object) { std::ofstream(object, std::ios::binary | std::ios::app) << "z"; };
  const auto shrink = [](const fs::path& object) { fs::resize_file(object, fs::file_size(object) - 3); };
  const auto empty = [](const fs::path& object) { fs::resize_file(object, 0); };
  const std::vector<Case> cases = {
      {"small grown", 4096, grow, "the object holds more than its 4096 bytes"},
      {"small cut", 4096, shrink, "the object ends after 4093 of its 4096 bytes"},
      {"large grown", 2u << 20, grow, "the object holds more than its 2097152 bytes"},
      {"large cut", 2u << 20, shrink, "the object ends after 2097149 of its 2097152 bytes"},
      {"empty grown", 0, grow, "the object holds more than its 0 bytes"},
      {"emptied", 10, empty, "the object ends after 0 of its 10 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    krev_core::TempDir dir;
    const auto bytes = random_bytes(c.size, 9);
    const auto hash = *CasStore::put(dir.path(), bytes);
    const auto object = *CasStore::object_path(dir.path(), hash);
    const auto vfs = CasVfs::collect_entries(dir.path(), {{"a/b.bin", hash}});
    ASSERT_EQ(served(vfs, "/a/b.bin"), bytes);

    c.change(object);
    const auto changed = read_plainly(object);
    const auto refused = vfs.open_file("/a/b.bin");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, VfsErrorKind::Io);
    EXPECT_EQ(refused.error().to_string(), std::string("cannot read store object: /a/b.bin: ") + c.cause);
    EXPECT_EQ(served(vfs, "/a/b.bin"), changed);

    // Storing the content again replaces the damaged object; its size is then learned anew.
    ASSERT_TRUE(CasStore::put(dir.path(), bytes));
    EXPECT_FALSE(vfs.open_file("/a/b.bin"));
    EXPECT_EQ(served(vfs, "/a/b.bin"), bytes);
    EXPECT_EQ(served(vfs, "/a/b.bin"), bytes);
  }
}

TEST_F(DumpFixture, HashThatIsNoContentHashNeverBecomesAPath) {
  // The text would name a real file if it were joined under the store.
  write_file(dir.path() / "secret.txt", "leak");
  BuildMetadata hostile = metadata;
  hostile.files["evil"] = "../secret.txt";
  hostile.derived["evil.mo"] = "../secret.txt";
  write_file(build_dir / "evil.mo", "plain");
  const auto root = CasVfs::open_parts(build_dir, cas_root, hostile);
  const auto evil = root.join("evil");
  ASSERT_TRUE(evil);
  EXPECT_EQ(evil->exists(), true);
  EXPECT_EQ(evil->open_file().error().kind, VfsErrorKind::Io);
  EXPECT_EQ(evil->metadata().error().kind, VfsErrorKind::Io);
  const krev_data_mgr::DumpedBuild build{cas_root, build_dir, hostile, std::nullopt};
  EXPECT_EQ(build.lookup("evil.mo"), build_dir / "evil.mo");
}

TEST_F(DumpFixture, LookupOrderAndUnsafeNames) {
  auto build = *open_dumped_build(build_dir);
  const auto object = *CasStore::object_path(cas_root, metadata.derived["game_params.rkyv"]);
  EXPECT_EQ(build.lookup("game_params.rkyv"), object);
  EXPECT_EQ(build.lookup("missing.mo"), std::nullopt);
  // The store path is given without asking whether the object is still there.
  fs::remove(object);
  EXPECT_EQ(build.lookup("game_params.rkyv"), object);
  write_file(build_dir / "translations/en/LC_MESSAGES/global.mo", "mo");
  EXPECT_EQ(build.lookup("translations/en/LC_MESSAGES/global.mo"), build_dir / "translations/en/LC_MESSAGES/global.mo");

  build.override_dir = dir.path() / "overrides";
  EXPECT_EQ(build.lookup("game_params.rkyv"), object);
  write_file(*build.override_dir / "game_params.rkyv", "newer");
  EXPECT_EQ(build.lookup("game_params.rkyv"), *build.override_dir / "game_params.rkyv");

  // Names that would leave the folders they are joined to are refused, even where a file lies there.
  write_file(dir.path() / "outside.mo", "x");
  for (const auto* name : {"../outside.mo", "/etc/hostname", "a/../../outside.mo", "..\\outside.mo"}) {
    EXPECT_EQ(build.lookup(name), std::nullopt) << name;
    EXPECT_EQ(build.override_output_path(name), std::nullopt) << name;
  }
  const auto output = build.override_output_path("translations/de/LC_MESSAGES/global.mo");
  ASSERT_TRUE(output);
  EXPECT_TRUE(fs::is_directory(output->parent_path()));
  EXPECT_FALSE(fs::exists(*output));
}

TEST_F(DumpFixture, OnlyARegularMetadataFileMarksACompleteBuild) {
  const auto elsewhere = dir.path() / "elsewhere.toml";
  fs::rename(build_dir / "metadata.toml", elsewhere);
  EXPECT_FALSE(open_dumped_build(build_dir));
  fs::create_symlink(elsewhere, build_dir / "metadata.toml");
  EXPECT_FALSE(open_dumped_build(build_dir));
  fs::remove(build_dir / "metadata.toml");
  fs::create_directory(build_dir / "metadata.toml");
  EXPECT_FALSE(open_dumped_build(build_dir));
  fs::remove(build_dir / "metadata.toml");
  write_file(build_dir / "metadata.toml", "files = [");
  EXPECT_FALSE(open_dumped_build(build_dir));
}

// A tree would hold "gui/icons/a.png" as a file and as a folder, its file below reachable by no listing: the
// metadata of such a build is refused, so the build does not open at all.
TEST_F(DumpFixture, ABuildWhoseFileHoldsFilesDoesNotOpen) {
  metadata.files["gui/icons/a.png/b"] = metadata.files["content/x.bin"];
  write_file(build_dir / "metadata.toml", metadata.to_toml());
  EXPECT_FALSE(open_dumped_build(build_dir));
}

TEST_F(DumpFixture, OlderLayoutIsServedFromTheVfsFolder) {
  BuildMetadata old = metadata;
  old.files.clear();
  const auto missing = CasVfs::open_parts(build_dir, cas_root, old);
  EXPECT_EQ(missing.fs()->exists(""), false);
  EXPECT_FALSE(missing.fs()->read_dir(""));

  write_file(build_dir / "vfs/gui/b.png", "bee");
  write_file(build_dir / "vfs/gui/a.png", "ay");
  write_file(build_dir / "secret", "no");
  const auto root = CasVfs::open_parts(build_dir, cas_root, old);
  EXPECT_EQ(root.join("gui")->read_dir()->size(), 2u);
  EXPECT_EQ(root.fs()->read_dir("/gui"), (std::vector<std::string>{"a.png", "b.png"}));
  EXPECT_EQ(root.join("gui/b.png")->read_bytes()->size(), 3u);
  EXPECT_EQ(root.fs()->exists("/../secret"), false);
  EXPECT_FALSE(root.fs()->open_file("/../secret"));
}

}  // namespace
