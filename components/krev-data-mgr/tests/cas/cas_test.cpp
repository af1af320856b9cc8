/*
 * Runs the content-addressed object store against a real file system. An object is named by the
 * first twenty hex digits of its SHA-256: two name the shard folder, eighteen the file.
 * CasStore::put and CasWriter write under a temporary name and then rename, and a deferred writer
 * holds its renames back until commit. materialize links build folders to objects, and
 * collect_garbage removes shard files that a LiveHashSet does not hold. Each test that touches the
 * disk uses its own temporary folder. Two tests run this same binary again under strace and pick
 * another test by its name, so those names must stay in step.
 */
#include "krev_data_mgr/cas.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <latch>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <thread>

#include "../support/files.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_files/full_disk.hpp"

namespace {

namespace fs = std::filesystem;
using krev_data_mgr::CasStore;
using krev_data_mgr::CasWriter;
using krev_data_mgr::content_hash;
using krev_data_mgr::LiveHashSet;
using krev_data_mgr::ObjectState;

using krev_data_mgr_test::read_file;
using krev_data_mgr_test::write_file;

// The same size and seed give the same bytes, so a test can rebuild its content. Each byte is the
// low eight bits of one draw.
std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Every regular file under the store, as paths relative to it.
std::vector<std::string> store_files(const fs::path& root) {
  std::vector<std::string> files;
  // A recursive iterator throws on a missing folder, while several tests ask about a store that
  // may not have been created.
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // is_regular_file follows links, so a link to an existing file is listed and a dangling one is
    // not.
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Returns what the command prints on its standard output. A command that fails to start gives an
// empty text, which the caller's comparison has to catch.
std::string run(const std::string& command) {
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  std::string out;
  std::array<char, 256> buffer{};
  while (pipe && fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) out += buffer.data();
  return out;
}

// Fixes the name of an object, and then the gate in front of each store function: a text that is
// not exactly twenty small hex digits must not become a path.
TEST(ContentHash, KnownDigestsAndTheHashForm) {
  EXPECT_EQ(content_hash(std::string_view("abc")), "ba7816bf8f01cfea4141");
  EXPECT_EQ(content_hash(std::string_view()), "e3b0c44298fc1c149afb");

  struct Case {
    std::string text;
    bool is_hash;
  };
  // The bad texts vary length, letter case and single characters. Slash, backslash and dots matter
  // most, as they could turn a name into a path that leaves the store.
  const Case cases[] = {
      {"ba7816bf8f01cfea4141", true},
      {"0123456789abcdef0123", true},
      {"ba7816bf8f01cfea414", false},    // 19
      {"ba7816bf8f01cfea41410", false},  // 21
      {"BA7816bf8f01cfea4141", false},
      {"ba/816bf8f01cfea4141", false},
      {"ba\\816bf8f01cfea4141", false},
      {"ba.816bf8f01cfea4141", false},
      {"../../../../../x/abc", false},
      {"ba7816bf8f01cfea414g", false},
      {std::string("ba7816bf8f01cfea414\0", 20), false},
      {"", false},
  };
  krev_core::TempDir dir;
  const fs::path root = dir.path() / "common";
  // The one object whose name each bad text could otherwise reach or resemble.
  ASSERT_TRUE(CasStore::put(root, std::string_view("abc")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(krev_data_mgr::is_content_hash(c.text), c.is_hash);
    EXPECT_EQ(CasStore::object_path(root, c.text).has_value(), c.is_hash);
    if (!c.is_hash) {
      EXPECT_FALSE(CasStore::contains(root, c.text));
      // A malformed hash counts as absent and is no separate state, so a caller needs no extra
      // branch.
      EXPECT_EQ(CasStore::check(root, c.text), ObjectState::absent);
      const auto linked = CasStore::materialize(root, c.text, dir.path() / "build" / "x" / "link");
      EXPECT_FALSE(linked);
      EXPECT_FALSE(fs::exists(dir.path() / "build"));  // nothing touched, not even the parent folder
    }
  }
  // The first two digits become the folder and the other eighteen the file name.
  EXPECT_EQ(*CasStore::object_path(root, "ba7816bf8f01cfea4141"), root / "ba" / "7816bf8f01cfea4141");
  // The string form is joined exactly as the path operator joins, for roots with and without a separator.
  for (const fs::path& base : {fs::path(), fs::path("/"), fs::path("/store"), fs::path("/store/"), fs::path("rel/dir"),
                               fs::path("."), fs::path("/a//b//")}) {
    SCOPED_TRACE(base.native());
    // The operator adds a separator only where one is needed: `/store` and `/store/` give the same
    // path, and an empty root gives `ba/...` with no leading slash.
    const std::string expected = (base / "ba" / "7816bf8f01cfea4141").native();
    EXPECT_EQ(CasStore::object_file(base, "ba7816bf8f01cfea4141"), expected);
    EXPECT_EQ(CasStore::object_path(base, "ba7816bf8f01cfea4141")->native(), expected);
  }
  EXPECT_EQ(CasStore::object_file(root, "ba7816bf8f01cfea414g"), std::nullopt);
}

// Python hashes the stored files on its own, so a mistake in the hash code cannot confirm itself.
TEST(ContentHash, PythonNamesEveryStoredObjectByItsContent) {
  krev_core::TempDir dir;
  const fs::path root = dir.path() / "common";
  // Sizes around SHA-256's 64-byte block and its 56-byte padding limit, and a large buffer.
  const std::size_t sizes[] = {0, 1, 3, 55, 56, 63, 64, 65, 1000, 1 << 20, (1 << 20) + 17};
  std::vector<std::string> hashes;
  // The index doubles as the seed, which gives each size its own content.
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    const auto hash = CasStore::put(root, random_bytes(sizes[i], static_cast<unsigned>(i)));
    ASSERT_TRUE(hash) << hash.error().to_string();
    hashes.push_back(*hash);
  }
  // Prints one line for each stored file: the shard and file name joined, then the digest computed
  // from the bytes on disk.
  const std::string script =
      "import hashlib,os,sys\n"
      "root=sys.argv[1]\n"
      "for shard in sorted(os.listdir(root)):\n"
      "  for name in sorted(os.listdir(os.path.join(root,shard))):\n"
      "    data=open(os.path.join(root,shard,name),'rb').read()\n"
      "    print(shard+name, hashlib.sha256(data).hexdigest()[:20])\n";
  const fs::path script_path = dir.path() / "names.py";
  write_file(script_path, script);
  const std::string out = run("python3 " + script_path.string() + " " + root.string());
  std::istringstream lines(out);
  std::string name;
  std::string python_hash;
  std::vector<std::string> seen;
  while (lines >> name >> python_hash) {
    EXPECT_EQ(name, python_hash);
    seen.push_back(name);
  }
  std::sort(hashes.begin(), hashes.end());
  // Shard names have a fixed width, so the script's order by shard and name equals the order of
  // the joined hashes. The comparison also fails on a file that no put returned.
  EXPECT_EQ(seen, hashes);
}

// The strace test below runs this test by name and counts exactly two renames. Storing another new
// content here changes that count.
TEST(CasPut, StoresOnceAndWritesNothingForPresentContent) {
  krev_core::TempDir dir;
  const fs::path root = dir.path() / "common";
  const auto first = CasStore::put(root, std::string_view("abc"));
  ASSERT_TRUE(first) << first.error().to_string();
  EXPECT_EQ(*first, "ba7816bf8f01cfea4141");
  const fs::path object = root / "ba" / "7816bf8f01cfea4141";
  EXPECT_EQ(read_file(object), "abc");
  EXPECT_TRUE(CasStore::contains(root, *first));

  struct stat before {};
  // The inode number identifies the file itself. A rename over the name would bring in another
  // inode even with equal bytes.
  ASSERT_EQ(::stat(object.c_str(), &before), 0);
  const auto second = CasStore::put(root, std::string_view("abc"));
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  struct stat after {};
  ASSERT_EQ(::stat(object.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // not replaced by a rename
  EXPECT_EQ(store_files(root), std::vector<std::string>{"ba/7816bf8f01cfea4141"});

  // Empty content is an empty object like any other.
  const auto empty = CasStore::put(root, std::string_view());
  ASSERT_TRUE(empty);
  EXPECT_EQ(fs::file_size(root / "e3" / "b0c44298fc1c149afb"), 0U);
  // Well formed but not stored, so this tests the lookup and not the check of the form.
  EXPECT_FALSE(CasStore::contains(root, "0000000000000000aaaa"));
}

// Traces the store test above in a child process: each object is fsynced before its rename.
TEST(CasPut, ObjectsAreSyncedBeforeTheyTakeTheirName) {
  // Tracing needs both the tool and the permission to use it. Each is tried on its own so that the
  // skip names the real reason.
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  // Containers may forbid tracing altogether.
  if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot trace here";
  krev_core::TempDir dir;
  const fs::path trace = dir.path() / "trace";
  // The leak checker cannot run under a tracer.
  const std::string command =
      "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=fsync,fdatasync,rename,renameat,renameat2 -o " +
      trace.string() + " " + fs::read_symlink("/proc/self/exe").string() +
      " --gtest_filter=CasPut.StoresOnceAndWritesNothingForPresentContent >/dev/null 2>&1";
  // The child test has to pass first, since a trace of a failed run would prove nothing about the
  // order.
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::istringstream lines(read_file(trace));
  std::string line;
  std::vector<std::string> calls;
  while (std::getline(lines, line)) {
    // The opening parenthesis keeps the names apart: `fsync(` does not occur in `fdatasync(`, nor
    // `rename(` in `renameat(`.
    for (const char* call : {"fsync(", "fdatasync(", "rename("}) {
      if (line.find(call) != std::string::npos) calls.push_back(call);
    }
    if (line.find("rename(") != std::string::npos) {
      // The first path of the call must end in `.tmp`, so the rename leads from a temporary name
      // to the final one.
      EXPECT_NE(line.find(".tmp\", \""), std::string::npos) << line;
    }
  }
  // "abc" and the empty content are new; the second "abc" renames nothing.
  ASSERT_EQ(std::count(calls.begin(), calls.end(), "rename("), 2) << read_file(trace);
  // The call before each rename must be a sync. A rename that became durable before the data could
  // leave an object with a valid name and missing bytes after a crash.
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i] == "rename(") {
      ASSERT_GT(i, 0U);
      EXPECT_NE(calls[i - 1], "rename(") << read_file(trace);
    }
  }
}

TEST(CasPut, AFailedWriteNeverShowsUnderTheObjectName) {
  krev_core::TempDir dir;
  const fs::path root = dir.path() / "common";
  // 256 KiB against a limit of 4096 bytes, so the write stops far from the end.
  const std::string bytes = random_bytes(256 * 1024, 7);
  const std::string hash = content_hash(bytes);

  // A file-size limit makes the write fail part-way, as a full disk would.
  const auto failed = [&] {
    // The limit lives only as long as this lambda. The checks below and the second put run without
    // it.
    const qh_test::FullDiskBeyond full(4096);
    return CasStore::put(root, bytes);
  }();

  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().message().starts_with("Failed to write CAS object ")) << failed.error().to_string();
  EXPECT_FALSE(CasStore::contains(root, hash));
  // The torn bytes stay under the temporary name, for the next sweep.
  const auto files = store_files(root);
  ASSERT_EQ(files.size(), 1U);
  // The name starts with a dot, followed by the rest of the hash and the process id. With the dot
  // it cannot equal an object's name, and the id keeps processes apart.
  const std::string expected_prefix =
      hash.substr(0, 2) + "/." + hash.substr(2) + "." + std::to_string(::getpid()) + ".";
  EXPECT_TRUE(files[0].starts_with(expected_prefix) && files[0].ends_with(".tmp")) << files[0];

  // The leftover does not stand in the way: the same content can be stored at once after the
  // failure.
  const auto stored = CasStore::put(root, bytes);
  ASSERT_TRUE(stored) << stored.error().to_string();
  EXPECT_EQ(read_file(*CasStore::object_path(root, hash)), bytes);
}

// Follows an object through three kinds of damage: cut short, altered at the same size, and
// replaced by a folder.
TEST(CasPut, ACorruptObjectIsNotTakenAsPresent) {
  krev_core::TempDir dir;
  const fs::path root = dir.path() / "common";
  const std::string bytes = random_bytes(5000, 3);
  const std::string hash = content_hash(bytes);
  const fs::path object = *CasStore::object_path(root, hash);

  // Torn: the object holds only part of its content; a store replaces it.
  write_file(object, std::string_view(bytes).substr(0, 1000));
  // The object holds 1000 of its 5000 bytes. Its name exists, so a put that looked at the name
  // alone would keep it.
  ASSERT_TRUE(CasStore::put(root, bytes));
  EXPECT_EQ(read_file(object), bytes);

  // Same size, other bytes: a check finds it, removes it, and the next store puts it back.
  std::string flipped = bytes;
  // Flips one bit in the middle. The size stays right, so only reading the bytes can show the
  // damage.
  flipped[2500] ^= 0x40;
  write_file(object, flipped);
  // `check` removes what it finds corrupt, which frees the name for the next put. It does not
  // restore the content, as the name alone cannot supply it.
  EXPECT_EQ(CasStore::check(root, hash), ObjectState::corrupt_removed);
  EXPECT_FALSE(CasStore::contains(root, hash));
  ASSERT_TRUE(CasStore::put(root, bytes));
  EXPECT_EQ(CasStore::check(root, hash), ObjectState::intact);
  EXPECT_EQ(read_file(object), bytes);
  EXPECT_EQ(CasStore::check(root, content_hash(std::string_view("absent"))), ObjectState::absent);

  // A folder in the object's place is no object either: storing fails and leaves no temporary file.
  fs::remove(object);
  write_file(object / "inner", "x");
  const auto blocked = CasStore::put(root, bytes);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().message(), "Failed to store CAS object " + object.string());
  // The folder keeps its inner file, and no `.tmp` file remains beside it.
  EXPECT_EQ(store_files(root), std::vector<std::string>{fs::relative(object / "inner", root).generic_string()});
}

// An object of the right name and size can still hold other bytes (a bit flipped at rest): storing its content
// again must not take it as present. The damaged object is replaced by the rename, never removed first, so a
// deferred writer leaves it readable until its commit.
TEST(CasPut, ReplacesAnObjectWhoseBytesDifferFromItsContent) {
  // `size` is the length of the content, `flipped` the position of the one damaged byte.
  struct Damage {
    std::size_t size;
    std::size_t flipped;
  };
  // The first and last byte, and one past the first piece that is read and compared.
  const Damage damages[] = {{5000, 0}, {5000, 4999}, {(1 << 20) + 100, (1 << 20) + 50}};
  // The three ways to store: the plain function and a writer in each of its two modes. All must
  // end with the same file.
  enum class Writer { put, each_object, deferred };
  for (const Writer writer : {Writer::put, Writer::each_object, Writer::deferred}) {
    for (const Damage& damage : damages) {
      SCOPED_TRACE(testing::Message() << "writer " << static_cast<int>(writer) << ", byte " << damage.flipped << " of "
                                      << damage.size);
      krev_core::TempDir dir;
      const fs::path root = dir.path() / "common";
      const std::string bytes = random_bytes(damage.size, 5);
      const std::string hash = content_hash(bytes);
      const fs::path object = *CasStore::object_path(root, hash);
      std::string flipped = bytes;
      // Changes the lowest bit, so the damaged object differs in one byte and keeps its size.
      flipped[damage.flipped] = static_cast<char>(flipped[damage.flipped] ^ 0x01);
      write_file(object, flipped);

      if (writer == Writer::put) {
        const auto stored = CasStore::put(root, bytes);
        ASSERT_TRUE(stored) << stored.error().to_string();
        EXPECT_EQ(*stored, hash);
      } else {
        CasWriter store(
            root, writer == Writer::deferred ? CasWriter::Durability::deferred : CasWriter::Durability::each_object);
        const auto stored = store.put(std::as_bytes(std::span(bytes)));
        ASSERT_TRUE(stored) << stored.error().to_string();
        EXPECT_EQ(*stored, hash);
        // Compared whole: a mismatch of a megabyte is not worth printing.
        if (writer == Writer::deferred) {
          EXPECT_TRUE(read_file(object) == flipped);
        }
        // Called in both modes, so that the checks after it hold whenever a mode does its renames.
        ASSERT_TRUE(store.commit());
      }
      EXPECT_TRUE(read_file(object) == bytes);
      EXPECT_EQ(CasStore::check(root, hash), ObjectState::intact);
      // A single file under the store: the repaired object, with no temporary file beside it.
      EXPECT_EQ(store_files(root), std::vector<std::string>{fs::relative(object, root).generic_string()});
    }
  }
}

// A file where the store's folder or a shard folder should be: storing says which folder it could not make.
TEST(CasPut, NamesTheShardFolderItCannotCreate) {
  // Runs six combinations: the blocking file stands for the store or for the shard folder, and
  // each of the three ways to store meets it.
  const std::string bytes = "abc";
  const std::string hash = content_hash(bytes);
  enum class Writer { put, each_object, deferred };
  for (const bool root_is_file : {false, true}) {
    for (const Writer writer : {Writer::put, Writer::each_object, Writer::deferred}) {
      SCOPED_TRACE(testing::Message() << (root_is_file ? "store" : "shard") << " is a file, writer "
                                      << static_cast<int>(writer));
      krev_core::TempDir dir;
      const fs::path root = dir.path() / "common";
      const fs::path shard = root / hash.substr(0, 2);
      write_file(root_is_file ? root : shard, "in the way");
      // Takes the error from either kind of call, so the checks below are written once.
      std::optional<krev_core::ErrorReport> failure;
      if (writer == Writer::put) {
        if (auto stored = CasStore::put(root, bytes); !stored) failure = stored.error();
      } else {
        CasWriter store(
            root, writer == Writer::deferred ? CasWriter::Durability::deferred : CasWriter::Durability::each_object);
        if (auto stored = store.put(std::as_bytes(std::span(bytes))); !stored) failure = stored.error();
      }
      ASSERT_TRUE(failure);
      // The message names the shard folder even when it is the store itself that is blocked, since
      // the shard is the folder that was asked for.
      EXPECT_EQ(failure->message(), "Failed to create CAS directory " + shard.string()) << failure->to_string();
      // The file in the way belongs to someone else as far as the store knows, and must keep its
      // bytes.
      EXPECT_EQ(read_file(root_is_file ? root : shard), "in the way");
    }
  }
}

TEST(CasPut, ConcurrentWritersOfOneContentAllSucceed) {
  krev_core::TempDir dir;
  const fs::path root = dir.path() / "common";
  const std::string bytes = random_bytes(200000, 11);
  constexpr int kThreads = 8;
  std::latch start(kThreads);
  // Sized before the threads start. Each thread writes its own element, so no lock is needed and
  // nothing is moved meanwhile.
  std::vector<std::expected<std::string, krev_core::ErrorReport>> results(kThreads, std::string());
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      results[i] = CasStore::put(root, bytes);
    });
  }
  // After the joins the results can be read without further synchronisation.
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) {
    ASSERT_TRUE(result) << result.error().to_string();
    EXPECT_EQ(*result, content_hash(bytes));
  }
  const auto files = store_files(root);
  ASSERT_EQ(files.size(), 1U);  // no temporary file left behind
  EXPECT_EQ(read_file(*CasStore::object_path(root, content_hash(bytes))), bytes);
}

// Also run by name under strace in the next test, which expects one sync and two renames from all
// of it. Further new contents or commits that write would change that.
TEST(CasWriter, DeferredObjectsTakeTheirNamesOnlyAtCommit) {
  krev_core::TempDir dir;
  const fs::path root = dir.path() / "common";
  const std::string first = random_bytes(3000, 21);
  const std::string second = random_bytes(70000, 22);
  CasWriter writer(root, CasWriter::Durability::deferred);
  // `first` is put twice before the commit. The second time must find the pending write, as the
  // final name does not exist yet.
  for (const std::string* bytes : {&first, &second, &first}) {
    const auto stored = writer.put(std::as_bytes(std::span(*bytes)));
    ASSERT_TRUE(stored) << stored.error().to_string();
    EXPECT_EQ(*stored, content_hash(*bytes));
  }
  // Written but not yet durable: only temporary names, one per distinct content.
  EXPECT_FALSE(CasStore::contains(root, content_hash(first)));
  const auto pending = store_files(root);
  ASSERT_EQ(pending.size(), 2U);
  for (const auto& file : pending) EXPECT_TRUE(file.ends_with(".tmp")) << file;

  ASSERT_TRUE(writer.commit());
  for (const std::string* bytes : {&first, &second}) {
    EXPECT_EQ(read_file(*CasStore::object_path(root, content_hash(*bytes))), *bytes);
  }
  EXPECT_EQ(store_files(root).size(), 2U);

  // Present content costs no write in either mode, nor for the writer that stored it.
  const fs::path object = *CasStore::object_path(root, content_hash(second));
  struct stat before {};
  ASSERT_EQ(::stat(object.c_str(), &before), 0);
  // The second content is already stored, so this put and commit have nothing to write. The inode
  // check at the end would show a replacement.
  ASSERT_TRUE(writer.put(std::as_bytes(std::span(second))));
  ASSERT_TRUE(writer.commit());
  for (const auto durability : {CasWriter::Durability::deferred, CasWriter::Durability::each_object}) {
    CasWriter again(root, durability);
    ASSERT_TRUE(again.put(std::as_bytes(std::span(second))));
    ASSERT_TRUE(again.commit());
  }
  struct stat after {};
  ASSERT_EQ(::stat(object.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(store_files(root).size(), 2U);
}

// Traces the test above: one sync of the file system comes before the deferred objects take their names.
TEST(CasWriter, DeferredObjectsAreSyncedBeforeTheyTakeTheirName) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot trace here";
  krev_core::TempDir dir;
  const fs::path trace = dir.path() / "trace";
  const std::string command =
      "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=syncfs,fsync,rename,renameat,renameat2 -o " + trace.string() +
      " " + fs::read_symlink("/proc/self/exe").string() +
      " --gtest_filter=CasWriter.DeferredObjectsTakeTheirNamesOnlyAtCommit >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::istringstream lines(read_file(trace));
  std::string line;
  std::vector<std::string> calls;
  while (std::getline(lines, line)) {
    // `syncfs(` does not contain `fsync(`, so one call is not recorded as both.
    if (line.find("syncfs(") != std::string::npos) calls.emplace_back("sync");
    if (line.find("fsync(") != std::string::npos) calls.emplace_back("fsync");
    // Takes any rename variant, but only with a temporary name in it, which leaves out renames
    // that have nothing to do with objects.
    if (line.find("rename") != std::string::npos && line.find(".tmp\"") != std::string::npos)
      calls.emplace_back("rename");
  }
  // Two new contents, one sync, then their two renames; present content syncs and renames nothing.
  EXPECT_EQ(calls, (std::vector<std::string>{"sync", "rename", "rename"})) << read_file(trace);
}

TEST(CasWriter, AnUncommittedWriterLeavesNothing) {
  krev_core::TempDir dir;
  const fs::path root = dir.path() / "common";
  {
    // The inner block ends the writer's life without a commit. Its destructor has to remove the
    // pending temporary files.
    CasWriter writer(root, CasWriter::Durability::deferred);
    const std::string bytes = random_bytes(4000, 5);
    ASSERT_TRUE(writer.put(std::as_bytes(std::span(bytes))));
  }
  // Only regular files are listed, so an empty shard folder may remain.
  EXPECT_EQ(store_files(root), std::vector<std::string>{});
}

// Two contents in one shard folder, which is removed behind the writer's back between them.
TEST(CasWriter, RemakesAShardFolderRemovedBehindIt) {
  const std::string first = random_bytes(2000, 1);
  std::string second;
  // Tries seeds until a content falls into the same shard as the first. Two hex digits allow 256
  // shards, so a match is expected after some hundreds of tries. The seeds are fixed, so the
  // result is the same each time.
  for (unsigned seed = 2; second.empty(); ++seed) {
    std::string candidate = random_bytes(2000, seed);
    if (content_hash(candidate).substr(0, 2) == content_hash(first).substr(0, 2)) second = std::move(candidate);
  }
  for (const auto durability : {CasWriter::Durability::each_object, CasWriter::Durability::deferred}) {
    krev_core::TempDir dir;
    const fs::path root = dir.path() / "common";
    CasWriter writer(root, durability);
    ASSERT_TRUE(writer.put(std::as_bytes(std::span(first))));
    ASSERT_TRUE(writer.commit());
    // A writer that remembers which folders it has made, or which objects it has stored, now
    // remembers something untrue. The puts below must cope with that.
    fs::remove_all(root / content_hash(first).substr(0, 2));
    const auto stored = writer.put(std::as_bytes(std::span(second)));
    ASSERT_TRUE(stored) << stored.error().to_string();
    // The first object went with its folder and is stored again, not taken as present.
    ASSERT_TRUE(writer.put(std::as_bytes(std::span(first))));
    ASSERT_TRUE(writer.commit());
    EXPECT_EQ(read_file(*CasStore::object_path(root, content_hash(first))), first);
    EXPECT_EQ(read_file(*CasStore::object_path(root, content_hash(second))), second);
    EXPECT_EQ(store_files(root).size(), 2U);
  }
}

TEST(CasWriter, ReplacesATornObjectAndRefusesAFolderInItsPlace) {
  for (const auto durability : {CasWriter::Durability::each_object, CasWriter::Durability::deferred}) {
    krev_core::TempDir dir;
    const fs::path root = dir.path() / "common";
    const std::string bytes = random_bytes(5000, 3);
    const fs::path object = *CasStore::object_path(root, content_hash(bytes));
    write_file(object, std::string_view(bytes).substr(0, 1000));
    {
      // The block destroys this writer before the next part builds a new one on the changed store.
      CasWriter writer(root, durability);
      ASSERT_TRUE(writer.put(std::as_bytes(std::span(bytes))));
      ASSERT_TRUE(writer.commit());
    }
    EXPECT_EQ(read_file(object), bytes);

    fs::remove(object);
    write_file(object / "inner", "x");
    CasWriter writer(root, durability);
    std::optional<krev_core::ErrorReport> blocked;
    // Depending on the mode the folder may be met at the put or only at the rename in the commit.
    // Either way the same message is expected.
    if (auto stored = writer.put(std::as_bytes(std::span(bytes))); !stored) blocked = stored.error();
    if (auto committed = writer.commit(); !committed) blocked = committed.error();
    ASSERT_TRUE(blocked);
    EXPECT_EQ(blocked->message(), "Failed to store CAS object " + object.string());
    EXPECT_EQ(store_files(root), std::vector<std::string>{fs::relative(object / "inner", root).generic_string()});
  }
}

// Like the test of CasStore::put above, but with plain puts and both writer modes racing for one
// object name.
TEST(CasWriter, ConcurrentWritersOfOneContentAllSucceed) {
  krev_core::TempDir dir;
  const fs::path root = dir.path() / "common";
  const std::string bytes = random_bytes(200000, 12);
  constexpr int kThreads = 6;
  std::latch start(kThreads);
  std::vector<std::optional<krev_core::ErrorReport>> failures(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      // Threads 0 and 3 use the plain put, 1 and 4 a deferred writer, 2 and 5 one that finishes
      // each object.
      if (i % 3 == 0) {
        if (auto stored = CasStore::put(root, bytes); !stored) failures[i] = stored.error();
        return;
      }
      CasWriter writer(root, i % 3 == 1 ? CasWriter::Durability::deferred : CasWriter::Durability::each_object);
      if (auto stored = writer.put(std::as_bytes(std::span(bytes))); !stored) failures[i] = stored.error();
      if (auto committed = writer.commit(); !committed) failures[i] = committed.error();
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& failure : failures) ASSERT_FALSE(failure) << failure->to_string();
  // Exactly one file may be left: no temporary file of a thread that lost the race, and no second
  // copy.
  EXPECT_EQ(
      store_files(root),
      std::vector<std::string>{fs::relative(*CasStore::object_path(root, content_hash(bytes)), root).generic_string()});
  EXPECT_EQ(read_file(*CasStore::object_path(root, content_hash(bytes))), bytes);
}

// The target is computed from the text of the two paths, without asking the file system.
TEST(CasMaterialize, RelativeTargetsAreTextual) {
  struct Case {
    const char* base;
    const char* target;
    const char* expected;
  };
  // Shared leading parts are dropped, then each remaining part of the base becomes one `..`. In
  // the first case `/c` is shared and three parts remain, hence `../../../common/ab/cdef`. A `.`
  // counts as a part, and so does a `..`: `/c/a/../b` has three parts after `/c` and goes up three
  // times.
  const Case cases[] = {
      {"/c/14.1.0_1/vfs/gui", "/c/common/ab/cdef", "../../../common/ab/cdef"},
      {"/c", "/c/common/ab/cdef", "common/ab/cdef"},
      {".", "common/ab/cdef", "../common/ab/cdef"},
      {"build/vfs", "common/ab/x", "../../common/ab/x"},
      {"/C/x", "/c/common/ab/x", "../../c/common/ab/x"},  // case counts
      {"/c/a/../b", "/c/common/x", "../../../common/x"},  // ".." is not resolved
  };
  for (const Case& c : cases) {
    EXPECT_EQ(krev_data_mgr::relative_link_target(c.base, c.target).generic_string(), c.expected)
        << c.base << " -> " << c.target;
  }
}

TEST(CasMaterialize, LinksReplaceFilesAndLinksButNotFolders) {
  krev_core::TempDir dir;
  const fs::path root = dir.path() / "common";
  const auto hash = CasStore::put(root, std::string_view("abc"));
  ASSERT_TRUE(hash);
  const fs::path build = dir.path() / "14.1.0_123" / "vfs";

  const fs::path fresh = build / "gui" / "x.png";
  // The folder `gui` does not exist yet, so materialize has to create it.
  ASSERT_TRUE(CasStore::materialize(root, *hash, fresh));
  // The link is relative to the folder that holds it: three steps up from `14.1.0_123/vfs/gui`.
  // Build folders and store can therefore be moved together.
  EXPECT_EQ(fs::read_symlink(fresh).generic_string(), "../../../common/ba/7816bf8f01cfea4141");
  EXPECT_EQ(read_file(fresh), "abc");

  const fs::path file = build / "file.bin";
  write_file(file, "old");
  const fs::path dangling = build / "dangling.bin";
  // A dangling link is the awkward case: fs::exists reports nothing there, yet the name is taken
  // and creating a link would fail.
  fs::create_symlink("nowhere", dangling);
  for (const fs::path& destination : {file, dangling}) {
    const auto linked = CasStore::materialize(root, *hash, destination);
    ASSERT_TRUE(linked) << linked.error().to_string();
    EXPECT_TRUE(fs::is_symlink(destination));
    EXPECT_EQ(read_file(destination), "abc");
  }

  // A missing object gives a dangling link.
  const fs::path missing = build / "missing.bin";
  ASSERT_TRUE(CasStore::materialize(root, "00000000000000000000", missing));
  EXPECT_TRUE(fs::is_symlink(missing));
  // exists follows the link, so false together with is_symlink means that the link is there and
  // its target is not.
  EXPECT_FALSE(fs::exists(missing));

  const fs::path folder = build / "folder";
  fs::create_directories(folder / "inner");
  const auto failed = CasStore::materialize(root, *hash, folder);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().message().starts_with("Failed to create symlink " + folder.string() + " -> "))
      << failed.error().to_string();
  // A folder may hold files of a build, so it is refused and left as it was, while a file or a
  // link is replaced.
  EXPECT_TRUE(fs::is_directory(folder / "inner"));
}

TEST(CasSweep, RemovesWhatIsNotLive) {
  krev_core::TempDir dir;
  const fs::path root = dir.path() / "common";
  // A store that was never created is no error: there is nothing to remove.
  EXPECT_EQ(CasStore::collect_garbage(root, {}).value(), 0U);  // a missing store

  const std::string keep = *CasStore::put(root, std::string_view("keep"));
  const std::string drop = *CasStore::put(root, std::string_view("drop"));
  // Has the form of an interrupted write. It goes even though the object it was meant for is live.
  write_file(root / keep.substr(0, 2) / ("." + keep.substr(2) + ".1.0.tmp"), "torn");
  // Files directly under the store, nested folders and links are not objects, and the sweep has to
  // leave them alone.
  write_file(root / "root_file", "x");
  write_file(root / "zz" / "nested" / "inner", "x");
  write_file(root / "zz" / "loose", "x");
  fs::create_symlink(root / keep.substr(0, 2) / keep.substr(2), root / "zz" / "link");

  const auto removed = CasStore::collect_garbage(root, {keep});
  ASSERT_TRUE(removed) << removed.error().to_string();
  EXPECT_EQ(*removed, 3U);  // the dead object, the temporary file and the loose file
  EXPECT_TRUE(CasStore::contains(root, keep));
  EXPECT_FALSE(CasStore::contains(root, drop));
  // If both hashes began with the same two digits, the shard would still hold the live object.
  // Only an otherwise empty shard is expected to disappear.
  if (drop.substr(0, 2) != keep.substr(0, 2)) {
    EXPECT_FALSE(fs::exists(root / drop.substr(0, 2)));
  }
  EXPECT_TRUE(fs::exists(root / "root_file"));
  EXPECT_TRUE(fs::exists(root / "zz" / "nested" / "inner"));
  EXPECT_TRUE(fs::is_symlink(root / "zz" / "link"));

  // An empty live set empties every shard; folders holding a nested folder stay.
  fs::remove(root / "zz" / "link");
  const auto all = CasStore::collect_garbage(root, {});
  ASSERT_TRUE(all);
  // The live object of the first sweep is the one file left to remove. The nested file is still
  // out of reach.
  EXPECT_EQ(*all, 1U);
  EXPECT_FALSE(fs::exists(root / keep.substr(0, 2)));
  EXPECT_TRUE(fs::exists(root));
  EXPECT_TRUE(fs::exists(root / "zz" / "nested" / "inner"));
  EXPECT_EQ(store_files(root), (std::vector<std::string>{"root_file", "zz/nested/inner"}));
}

// The set has to behave like a set of plain texts, whether or not a text has the form of a hash.
TEST(LiveHashSet, HoldsHashesPackedAndOtherTextsExactly) {
  LiveHashSet live;
  EXPECT_FALSE(live.contains("ba7816bf8f01cfea4141"));
  std::vector<std::string> hashes;
  for (int i = 0; i < 5000; ++i) hashes.push_back(content_hash(std::to_string(i)));
  // The second round inserts the same hashes again and must not change the size: 5000 hashes and
  // two other texts make 5002.
  for (int round = 0; round < 2; ++round)
    for (const std::string& hash : hashes) live.insert(hash);
  live.insert("zzloose");
  live.insert("ABCDEF0123456789ABCD");
  EXPECT_EQ(live.size(), 5002U);
  for (const std::string& hash : hashes) {
    ASSERT_TRUE(live.contains(hash)) << hash;
    ASSERT_TRUE(live.contains(hash.substr(0, 2), hash.substr(2))) << hash;
    ASSERT_TRUE(live.contains(hash.substr(0, 3), hash.substr(3))) << hash;  // the joined text is what counts
  }
  for (int i = 5000; i < 6000; ++i) EXPECT_FALSE(live.contains(content_hash(std::to_string(i)))) << i;
  EXPECT_TRUE(live.contains("zz", "loose"));
  // The joined text must match to its end; a shorter one is a different text.
  EXPECT_FALSE(live.contains("zz", "loos"));
  EXPECT_TRUE(live.contains("AB", "CDEF0123456789ABCD"));
  // The upper-case form was inserted as a text of its own. Lowering it gives a well-formed hash,
  // which is not in the set.
  EXPECT_FALSE(live.contains("ab", "cdef0123456789abcd"));
  const std::string first = hashes.front();
  // One digit fewer or more than a held hash must not match, so the length is part of the
  // comparison.
  EXPECT_FALSE(live.contains(first.substr(0, 19)));
  EXPECT_FALSE(live.contains(first + "0"));
}

// A merge holds every text of both sets once, whichever of them is larger.
TEST(LiveHashSet, MergeHoldsBothSetsOnce) {
  // `first` and `second` are the numbers of hashes put into each set before the merge.
  struct Case {
    int first;
    int second;
    int shared;  // the last hashes of the first set that the second one holds too
  };
  const auto hash = [](int i) { return content_hash(std::to_string(i)); };
  for (const Case& c : std::vector<Case>{{0, 300, 0}, {300, 0, 0}, {10, 3000, 5}, {3000, 10, 10}, {500, 500, 250}}) {
    SCOPED_TRACE(testing::Message() << c.first << " " << c.second << " " << c.shared);
    LiveHashSet into{"zzloose", "both"};
    LiveHashSet other{"ABCDEF0123456789ABCD", "both"};
    for (int i = 0; i < c.first; ++i) into.insert(hash(i));
    // The second set takes the hashes from `first - shared` up to `end`. With 500, 500 and 250
    // these are 250 to 749, so the merged set holds 0 to 749.
    const int end = c.first - c.shared + c.second;
    for (int i = c.first - c.shared; i < end; ++i) other.insert(hash(i));
    into.merge(std::move(other));
    // Whichever range reaches further sets the count: with 3000, 10 and 10 the second set ends at
    // 3000 and adds nothing. The 3 below are the texts `zzloose`, `both` and the upper-case one,
    // with `both` counted once.
    const int held = std::max(c.first, end);
    EXPECT_EQ(into.size(), static_cast<std::size_t>(held) + 3);
    for (int i = 0; i < held; ++i) ASSERT_TRUE(into.contains(hash(i))) << i;
    // The first number past both ranges, to show that the merge brings in nothing extra.
    EXPECT_FALSE(into.contains(hash(held)));
    for (const char* text : {"zzloose", "ABCDEF0123456789ABCD", "both"}) EXPECT_TRUE(into.contains(text)) << text;
  }
}

// A name is live only if shard and file name joined equal a live text exactly.
TEST(CasSweep, ComparesNamesAsExactTextsAndStaysOutOfLinkedFolders) {
  krev_core::TempDir dir;
  const fs::path root = dir.path() / "common";
  const std::string keep = *CasStore::put(root, std::string_view("keep"));
  // Upper-casing gives a name with the same hex value but other letters. It must count as dead
  // while the real object stays.
  std::string upper = keep.substr(2);
  std::ranges::transform(upper, upper.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
  write_file(root / keep.substr(0, 2) / upper, "x");
  write_file(root / "zz" / "loose", "x");
  write_file(dir.path() / "outside" / "x", "x");
  // The link looks like a shard folder. Following it would delete files outside the store.
  fs::create_directory_symlink(dir.path() / "outside", root / "yy");

  // `zzloose` is the joined form of `zz/loose`, so that file is live although it is no hash.
  const auto removed = CasStore::collect_garbage(root, {keep, "zzloose"});
  ASSERT_TRUE(removed) << removed.error().to_string();
  EXPECT_EQ(*removed, 1U);  // the upper-case name
  EXPECT_TRUE(CasStore::contains(root, keep));
  EXPECT_TRUE(fs::exists(root / "zz" / "loose"));
  EXPECT_TRUE(fs::exists(dir.path() / "outside" / "x"));
  EXPECT_TRUE(fs::is_symlink(root / "yy"));
}

TEST(CasSweep, AFileThatCannotBeRemovedIsLoggedAndNotCounted) {
  krev_core::TempDir dir;
  const fs::path root = dir.path() / "common";
  const std::string stuck = *CasStore::put(root, std::string_view("stuck"));
  const std::string gone = *CasStore::put(root, std::string_view("gone"));
  const fs::path stuck_path = *CasStore::object_path(root, stuck);
  // An immutable file stands for one the sweep may not remove (root removes anything else).
  if (std::system(("chattr +i " + stuck_path.string() + " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "chattr +i is not available here";
  }
  // Keeps the last eight log lines in memory. The pattern puts the logger's name, the level and
  // the message on each, which is what the check below compares.
  const auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
  sink->set_pattern("%n %l %v");
  const auto logger = krev_core::logging::get("krev_data_mgr::cas");
  logger->sinks().push_back(sink);
  const auto removed = CasStore::collect_garbage(root, {});
  // The logger is shared by the whole process, so the sink is taken off again before any assertion
  // can end the test.
  std::erase(logger->sinks(), std::shared_ptr<spdlog::sinks::sink>(sink));
  // The file must be made removable again before the results are checked, or an early exit would
  // leave a folder that cannot be deleted.
  ASSERT_EQ(std::system(("chattr -i " + stuck_path.string()).c_str()), 0);

  ASSERT_TRUE(removed) << removed.error().to_string();
  // The count covers files that are really gone. One failure neither ends the sweep nor turns it
  // into an error.
  EXPECT_EQ(*removed, 1U);
  EXPECT_FALSE(CasStore::contains(root, gone));
  EXPECT_TRUE(CasStore::contains(root, stuck));
  const auto lines = sink->last_formatted();
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_TRUE(
      lines[0].starts_with("krev_data_mgr::cas warning Failed to remove CAS object " + stuck_path.string() + ": "))
      << lines[0];
}

// The head and tail of the message are fixed; the sentence between them depends on the paths that
// use the object.
TEST(CorruptObjectError, DisplayText) {
  const std::string head = "build 123 (14.1.0) has a corrupt content object: E hashed to A. ";
  const std::string tail = "Retrying will not help: the data is corrupt at rest, and the build needs re-publishing.";
  const std::string p50(50, 'a');
  const std::string p100(100, 'b');
  const std::string p161(161, 'c');
  const std::string p160(160, 'd');
  struct Case {
    std::vector<std::string> paths;
    std::string sentence;
  };
  // At most three paths are named, and their joined length has a limit. A path of 160 characters
  // is still shown and one of 161 is not. Two of 100 exceed the limit together, so one is named
  // and the other counted. Three of 50 with their separators make 154 and fit; the fourth, `x`,
  // would fit too but is only counted, because three are already named.
  const Case cases[] = {
      {{}, "No file in the build's metadata references it. "},
      {{"content/GameParams.data"}, "It backs content/GameParams.data. "},
      {{p100, p100}, "It backs " + p100 + " and 1 more. "},
      {{p161}, "It backs 1 file(s) whose paths are too long to name here. "},
      {{p160}, "It backs " + p160 + ". "},
      {{p50, p50, p50}, "It backs " + p50 + ", " + p50 + ", " + p50 + ". "},
      {{p50, p50, p50, "x"}, "It backs " + p50 + ", " + p50 + ", " + p50 + " and 1 more. "},
      {{"a", "b", "c", "d", "e"}, "It backs a, b, c and 2 more. "},
  };
  for (const Case& c : cases) {
    const krev_data_mgr::CorruptObjectError error{123, "14.1.0", "E", "A", c.paths};
    EXPECT_EQ(error.fmt(), head + c.sentence + tail);
  }
}

}  // namespace
