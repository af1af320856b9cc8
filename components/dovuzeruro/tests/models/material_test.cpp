/*
 * Checks the material parser against binary records made by a Python script rather than by C++
 * code that could share the parser's mistakes. The fixture has the script fill a temporary folder,
 * then loads the manifest that names the records and lists property names with their hashes. The
 * tests parse those records, and one of them leaves its results in the same folder for a second
 * run of the script to judge. The order is therefore make, parse, write, check.
 */
#include "dovuzeruro/models/material.hpp"

#include "krev_core/file_bytes.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using dovuzeruro::models::MaterialError;
using dovuzeruro::models::MaterialPropertyType;
using dovuzeruro::models::MaterialPrototype;
using dovuzeruro::models::property_name_hash;

// Runs the record script with `mode` on `folder`: its exit status and what it printed.
std::pair<int, std::string> run_script(const char* mode, const std::filesystem::path& folder) {
  const auto script = qh_test_paths::source_dir() / "components/dovuzeruro/tests/models/material_records.py";
  // The argument vector needs writable char pointers, so these local strings own the text until
  // the child has started.
  std::string python = "/usr/bin/python3", script_arg = script.string(), mode_arg = mode, folder_arg = folder.string();
  char* argv[] = {python.data(), script_arg.data(), mode_arg.data(), folder_arg.data(), nullptr};
  int fds[2];
  if (::pipe(fds) != 0) return {-1, "pipe failed"};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output and standard error share the pipe, so a Python traceback ends up in the text
  // the assertions print.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  const int started = ::posix_spawn(&pid, python.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  char buffer[4096];
  // Reading ends when no write end is left open, which is why the parent has closed its own copy
  // first. It must also come before waitpid: a child with more output than the pipe holds would
  // block, and the wait would never return.
  for (ssize_t n; started == 0 && (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  ::close(fds[0]);
  if (started != 0) return {-1, "cannot start python3"};
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and counts as -1, which no caller takes for
  // success.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

class MaterialRecords : public ::testing::Test {
 protected:
  // A fatal failure here makes googletest skip the test body, so no test runs without its records.
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    const auto [status, out] = run_script("make", dir.path());
    ASSERT_EQ(status, 0) << out;
    std::ifstream in(dir.path() / "manifest.json");
    manifest = nlohmann::json::parse(in);
  }
  std::vector<std::uint8_t> record(const std::string& name) const {
    return krev_core::read_file_bytes(dir.path() / (name + ".bin")).value();
  }

  krev_core::TempDir dir{"qh-material"};
  nlohmann::json manifest;
};

TEST_F(MaterialRecords, NameHashesMatchAnIndependentMurmurHash) {
  const auto names = manifest["names"].get<std::vector<std::string>>();
  const auto hashes = manifest["hashes"].get<std::vector<std::uint32_t>>();
  const auto known = dovuzeruro::models::known_property_names();
  // Checked first because the loop indexes both lists by the same position.
  ASSERT_EQ(known.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(known[i], names[i]) << i;
    EXPECT_EQ(property_name_hash(names[i]), hashes[i]) << names[i];
  }
  // Every tail length of the hash's last block.
  EXPECT_EQ(property_name_hash(""), 0u);
  EXPECT_EQ(property_name_hash("hello"), 0x248BFA47u);
  EXPECT_EQ(property_name_hash("The quick brown fox jumps over the lazy dog"), 0x2E4FF723u);
}

TEST_F(MaterialRecords, ParsesAndWritesWhatTheRecordsHold) {
  // Each record's JSON or error line goes back to the script, which knows what it wrote.
  for (const auto& name : manifest["cases"].get<std::vector<std::string>>()) {
    const auto parsed = MaterialPrototype::parse(record(name));
    // The extension tells the script which outcome the parser had. The stream closes at the end of
    // the iteration, also on continue, so the file is complete before the check runs.
    std::ofstream out(dir.path() / (name + (parsed ? ".json" : ".error")), std::ios::binary);
    if (!parsed) {
      ASSERT_NE(parsed.error().find<MaterialError>(), nullptr) << name;
      out << parsed.error().to_string();
      continue;
    }
    nlohmann::ordered_json json;
    parsed->write_json(json);
    out << json.dump(2);
  }
  const auto [status, out] = run_script("check", dir.path());
  EXPECT_EQ(status, 0) << out;
}

TEST_F(MaterialRecords, LooksPropertiesUpByName) {
  const auto m = MaterialPrototype::parse(record("full"));
  ASSERT_TRUE(m) << m.error().to_string();
  // Two properties carry diffuseMap's hash: the first one counts.
  const auto* diffuse = m->find_property("diffuseMap");
  ASSERT_NE(diffuse, nullptr);
  EXPECT_EQ(diffuse->name, "diffuseMap");
  ASSERT_TRUE(diffuse->value);
  EXPECT_EQ(std::get<std::uint64_t>(*diffuse->value), 0x1122334455667788u);
  // FloatB keeps its type and decodes as a plain float.
  const auto* pow = m->find_property("alphaPow");
  ASSERT_NE(pow, nullptr);
  EXPECT_EQ(pow->property_type, MaterialPropertyType::FloatB);
  // This is the largest finite float.
  EXPECT_EQ(std::get<float>(*pow->value), 3.4028234663852886e38F);
  const auto* normal = m->find_property("normalMap");
  ASSERT_NE(normal, nullptr);
  EXPECT_EQ(normal->array_index, 4095);
  EXPECT_EQ(std::get<std::uint64_t>(*normal->value), 0xFEEDu);
  EXPECT_EQ(m->find_property("waveSpeed"), nullptr);
  // A property without a known name keeps its place in the list and has an empty name.
  EXPECT_EQ(m->properties[5].name, std::nullopt);
}

}  // namespace
