// The game-data cache under faults: a scripted repository host (repo_server.py) answers 500, cuts bodies
// short, sends a body without end, redirects to another http address, stalls, or publishes an index with
// hostile folder names, and an installation fails to open or list its files. After every download, update,
// repair and dump under each fault, one store check runs, written in Python so that it shares nothing with
// the code under test: every object is named by its content's hash, every build builds.toml lists is
// complete, and nothing outside the store changed.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../../dump/faulty_fs.hpp"
#include "../../dump/support.hpp"
#include "dovuzeruro/data/vfs.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_data_mgr/builds.hpp"
#include "krev_data_mgr/cas.hpp"
#include "krev_data_mgr/download_repo/build.hpp"
#include "krev_data_mgr/dump/build_dump.hpp"
#include "krev_data_mgr/dump/cache_lock.hpp"
#include "qh_test_http/python_server.hpp"
#include "qh_test_paths/paths.hpp"

namespace {

namespace fs = std::filesystem;
namespace data = dovuzeruro::data;
namespace repo = krev_data_mgr::download_repo;
using krev_data_mgr::content_hash;

using dump_test::read_file;
using dump_test::write_file;

// Every file below `root` with its bytes, leaving out the folders in `skip` (relative, "/"-separated).
std::map<std::string, std::string> contents_below(const fs::path& root, const std::set<std::string>& skip = {}) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const auto relative = fs::relative(it->path(), root).generic_string();
    if (skip.contains(relative)) {
      it.disable_recursion_pending();
      continue;
    }
    out[relative] = it->is_regular_file() ? read_file(it->path()) : std::string("<folder>");
  }
  return out;
}

// The cache's files outside the store, without the build folders' lock files: a dump keeps its build's
// (".<folder>.lock", empty) for the next dump of that build, as the cache keeps its own ".lock".
std::map<std::string, std::string> cache_contents(const fs::path& cache) {
  auto out = contents_below(cache, {"common"});
  std::erase_if(out, [](const auto& entry) {
    const std::string& name = entry.first;
    return name.size() > 6 && name.starts_with('.') && name.ends_with(".lock") && name.find('/') == std::string::npos;
  });
  return out;
}

// The problems the store check finds in the cache, one a line; empty when there are none.
constexpr std::string_view kStoreCheck = R"(import hashlib, os, sys, tomllib
cache = sys.argv[1]
common = os.path.join(cache, "common")
problems = []
for folder, _, files in os.walk(common):
    for name in files:
        path = os.path.join(folder, name)
        stored_as = os.path.relpath(path, common).replace(os.sep, "")
        with open(path, "rb") as f:
            if hashlib.sha256(f.read()).hexdigest()[:20] != stored_as:
                problems.append("not named by its hash: " + os.path.relpath(path, common))
index = os.path.join(cache, "builds.toml")
if os.path.exists(index):
    with open(index, "rb") as f:
        builds = tomllib.load(f).get("builds", [])
    for build in builds:
        metadata = os.path.join(cache, build["dir"], "metadata.toml")
        if not os.path.isfile(metadata):
            problems.append("listed but incomplete: " + build["dir"])
            continue
        with open(metadata, "rb") as f:
            tables = tomllib.load(f)
        for hash in list(tables.get("files", {}).values()) + list(tables.get("derived", {}).values()):
            if not os.path.isfile(os.path.join(common, hash[:2], hash[2:])):
                problems.append(build["dir"] + " lacks " + hash)
for name in os.listdir(cache):
    if name.startswith(".") and not name.endswith(".lock"):
        problems.append("left behind: " + name)
print("\n".join(problems))
)";

// What `command` prints, without its last line breaks.
std::string output_of(const std::string& command) {
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  if (!pipe) return "could not run " + command;
  std::string out;
  std::array<char, 4096> buffer{};
  while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) out.append(buffer.data(), n);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The interpreter itself rather than a launcher in front of it: the check runs after every case.
const std::string& python() {
  static const std::string path = output_of("python3 -c 'import sys; print(sys.executable)'");
  return path;
}

std::string store_problems(const fs::path& script, const fs::path& cache) {
  return output_of("'" + python() + "' '" + script.string() + "' '" + cache.string() + "'");
}

std::string metadata_text(std::string_view version, std::uint32_t build,
                          const std::map<std::string, std::string>& files) {
  std::string text = fmt::format("version = \"{}\"\nbuild = {}\n\n[files]\n", version, build);
  for (const auto& [path, bytes] : files) text += fmt::format("\"{}\" = \"{}\"\n", path, content_hash(bytes));
  return text;
}

std::string index_text(const std::vector<krev_data_mgr::BuildEntry>& entries) {
  std::string text;
  for (const auto& entry : entries)
    text += fmt::format("[[builds]]\nversion = \"{}\"\nbuild = {}\ndir = \"{}\"\ndumped_at = \"{}\"\n\n", entry.version,
                        entry.build, entry.dir, entry.dumped_at);
  return text;
}

std::string percent_encoded(std::string_view text) {
  std::string out;
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

const krev_data_mgr::BuildEntry kCached{"14.1.0", 100, "14.1.0_100", "2026-01-01T00:00:00+00:00[UTC]"};
const krev_data_mgr::BuildEntry kFresh{"14.2.0", 200, "14.2.0_200", "2026-01-02T00:00:00+00:00[UTC]"};
const std::map<std::string, std::string> kCachedFiles{{"gui/a.png", "alpha"}, {"shared.bin", "shared bytes"}};
const std::map<std::string, std::string> kUpdatedFiles{
    {"gui/a.png", "alpha, republished"}, {"shared.bin", "shared bytes"}, {"new.bin", "added later"}};
const std::map<std::string, std::string> kFreshFiles{
    {"gui/b.png", "beta"}, {"shared.bin", "shared bytes"}, {"content/c.data", "gamma"}, {"d.xml", "<delta/>"}};

struct RepositoryFault {
  std::string name;
  // Control requests to the host (below /_control/), from the paths of the build that is fetched.
  std::function<std::vector<std::string>(const std::string& objects, const std::string& build_dir)> controls;
};

struct Operation {
  std::string name;
  krev_data_mgr::BuildEntry build;
  bool force = false;
};

class FaultInjection : public ::testing::Test {
 protected:
  void SetUp() override {
    krev_data_mgr::maintenance_finished().open();
    write_file(check_script, kStoreCheck);
    publish(kCached, kCachedFiles);
    publish(kFresh, kFreshFiles);
    write_file(repository / "builds.toml", index_text({kCached, kFresh}));
  }

  void publish(const krev_data_mgr::BuildEntry& entry, const std::map<std::string, std::string>& files) {
    for (const auto& [path, bytes] : files) {
      const auto hash = content_hash(bytes);
      write_file(repository / "common" / hash.substr(0, 2) / hash.substr(2), bytes);
    }
    write_file(repository / entry.dir / "metadata.toml", metadata_text(entry.version, entry.build, files));
    write_file(repository / entry.dir / "constants.json", fmt::format("{{\"build\": {}}}", entry.build));
  }

  void control(const std::string& command) {
    const auto answer = client->get(server.url("/_control/" + command));
    ASSERT_TRUE(answer && answer->status == 200) << command;
  }

  std::vector<repo::BuildResult> download(const krev_data_mgr::BuildEntry& build, bool force) {
    // Retries are not waited out; bodies are capped low so that one without end is cut off soon.
    static struct : krev_data_mgr::http::Sleeper {
      bool sleep(std::chrono::milliseconds, std::stop_token) override { return true; }
    } no_wait;
    return repo::download_builds(client, raw_base(), cache(), {{build.build, build.version}}, force, {},
                                 repo::GetOptions{.max_body = std::size_t{1} << 20, .sleeper = &no_wait});
  }

  std::string raw_base() const { return server.url("/raw/krev-data/krev-replay-data/main"); }
  fs::path cache() const { return world.path() / "cache"; }

  // A fresh cache holding the cached build as a clean download left it, beside a folder of other files.
  void seed() {
    control("reset");
    publish(kCached, kCachedFiles);
    fs::remove_all(cache());
    if (!fs::exists(seeded)) {
      ASSERT_TRUE(download(kCached, false).front());
      fs::copy(cache(), seeded, fs::copy_options::recursive);
    } else {
      fs::copy(seeded, cache(), fs::copy_options::recursive);
    }
    write_file(world.path() / "outside" / "keep.txt", "not the cache's");
    write_file(world.path() / "outside" / "common" / "ab" / "cdef", "not an object");
  }

  // Runs `operation` under the fault, then the store check; `label` names the case in failures.
  void run_under(const RepositoryFault& fault, const Operation& operation) {
    const std::string label = fault.name + " / " + operation.name;
    seed();
    if (operation.name == "update") publish(kCached, kUpdatedFiles);
    if (operation.name == "repair") {
      // Stale but complete: the local metadata names fewer files than the published one.
      write_file(cache() / kCached.dir / "metadata.toml",
                 metadata_text(kCached.version, kCached.build, {{"shared.bin", "shared bytes"}}));
      fs::remove(cache() / kCached.dir / "constants.json");
    }
    const auto outside_before = contents_below(world.path(), {"cache"});
    const auto cache_before = cache_contents(cache());
    for (const auto& command : fault.controls("/raw/krev-data/krev-replay-data/main/common/",
                                              "/raw/krev-data/krev-replay-data/main/" + operation.build.dir + "/"))
      control(command);

    const auto results = download(operation.build, operation.force);
    control("release");
    control("reset");

    ASSERT_EQ(results.size(), 1U) << label;
    EXPECT_EQ(store_problems(check_script, cache()), "") << label;
    EXPECT_EQ(contents_below(world.path(), {"cache"}), outside_before) << label;
    // A download that failed changed nothing but the store: the build folders and the index are as before.
    if (!results.front()) {
      EXPECT_EQ(cache_contents(cache()), cache_before) << label;
    }
  }

  krev_core::TempDir world{"qh-faults"};
  fs::path repository = world.path() / "repository";
  fs::path check_script = world.path() / "store_check.py";
  krev_core::TempDir seeded_dir{"qh-faults-seeded"};
  fs::path seeded = seeded_dir.path() / "cache";
  qh_test::PythonServer server{qh_test_paths::source_dir() / "tools/test-support/repo_server.py",
                               {"--root", repository.string()}};
  // A transfer that stalls for a second counts as failed, and is tried again.
  krev_data_mgr::http::ClientHandle client = std::make_shared<const krev_data_mgr::http::Client>(
      krev_data_mgr::http::HttpOptions{.max_body = std::size_t{1} << 20, .read_timeout = std::chrono::seconds(1)});
};

std::vector<RepositoryFault> repository_faults() {
  const auto on_objects = [](std::string kind) {
    return [kind](const std::string& objects, const std::string&) {
      return std::vector<std::string>{"fault?prefix=" + objects + "&kind=" + kind};
    };
  };
  const auto on_file = [](std::string file, std::string kind) {
    return [file, kind](const std::string&, const std::string& build_dir) {
      return std::vector<std::string>{"fault?path=" + build_dir + file + "&kind=" + kind};
    };
  };
  // The published index gives both builds this folder name.
  const auto hostile_index = [](std::string dir) {
    return [dir](const std::string&, const std::string&) {
      std::vector<krev_data_mgr::BuildEntry> entries;
      for (const auto& build : {kCached, kFresh}) entries.push_back({build.version, build.build, dir, build.dumped_at});
      return std::vector<std::string>{"answer?path=/raw/krev-data/krev-replay-data/main/builds.toml&body=" +
                                      percent_encoded(index_text(entries))};
    };
  };
  std::vector<RepositoryFault> faults{
      {"no fault", [](const std::string&, const std::string&) { return std::vector<std::string>{}; }},
      {"objects answer 500", on_objects("500")},
      {"object bodies cut short", on_objects("cut")},
      {"object bodies without end", on_objects("endless")},
      {"objects redirected to another http address", on_objects("redirect_http")},
      {"an object stalls once", on_objects("stall&times=1")},
      {"metadata answers 500", on_file("metadata.toml", "500")},
      {"metadata cut short", on_file("metadata.toml", "cut")},
      {"constants answer 500", on_file("constants.json", "500")},
  };
  // The whole list of such names is the builds index's own test; these stand for its kinds.
  for (const std::string dir : {"common", "builds.toml", ".lock", "", "../outside"})
    faults.push_back({fmt::format("index naming the folder {:?}", dir), hostile_index(dir)});
  return faults;
}

TEST_F(FaultInjection, DownloadsUpdatesAndRepairsLeaveASoundStoreUnderEveryFault) {
  const std::vector<Operation> operations{
      {"download", kFresh, false}, {"update", kCached, true}, {"repair", kCached, true}};
  for (const auto& fault : repository_faults())
    for (const auto& operation : operations) run_under(fault, operation);
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST_F(FaultInjection, DumpsLeaveASoundStoreWhenTheInstallationFails) {
  const std::map<std::string, std::vector<std::uint8_t>> game_files{
      {"/gui/fonts/a.ttf", bytes_of("font bytes")},
      {"/scripts/entities.xml", bytes_of("<entities/>")},
      {"/content/GameParams.data", bytes_of("not a parameter file")},
      {"/spaces/10_x/minimap.png", bytes_of("minimap")},
      {"/shared.bin", bytes_of("shared bytes")},
  };
  struct DumpFault {
    std::string name;
    std::string failing_open;
    std::string failing_listing;
  };
  const std::vector<DumpFault> faults{
      {"no fault", "", ""},
      {"a game file cannot be opened", "/scripts/entities.xml", ""},
      {"a game folder cannot be listed", "", "/spaces"},
  };
  krev_core::TempDir game{"qh-faults-game"};
  for (const auto& fault : faults) {
    seed();
    const auto outside_before = contents_below(world.path(), {"cache"});
    const auto cache_before = cache_contents(cache());
    krev_data_mgr::dump::DumpServices services;
    services.open_game_vfs = [&](const fs::path&,
                                 std::uint32_t) -> std::expected<data::VirtualPath, krev_core::ErrorReport> {
      const auto failing = [](const std::string& path) {
        return path.empty() ? std::set<std::string>{} : std::set<std::string>{path};
      };
      return data::VirtualPath(std::make_shared<dump_test::FaultyFs>(game_files, failing(fault.failing_open),
                                                                     failing(fault.failing_listing)));
    };
    std::ostringstream diagnostics;
    services.diagnostics = &diagnostics;
    const auto dumped = krev_data_mgr::dump::dump_build(game.path(), 300, "14.3.0", cache(), nullptr, false, services);
    EXPECT_EQ(store_problems(check_script, cache()), "") << fault.name;
    EXPECT_EQ(contents_below(world.path(), {"cache"}), outside_before) << fault.name;
    if (!dumped) {
      EXPECT_EQ(cache_contents(cache()), cache_before) << fault.name;
    }
  }
}

}  // namespace
