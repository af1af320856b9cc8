/*
 * Checks two kinds of planner link made from one build: a readable code with sections split by
 * semicolons, and a blob that holds the ship config as compressed JSON. The readable code is
 * compared as text. The blob is handed to a Python process that undoes the escaping, the Base64
 * and the deflate step, and its output is compared with the JSON from krevsb_ship_config_json. For
 * one name that JSON is also held against a literal, so the check does not rest on the writer
 * alone.
 */
#include "krev_replay_insights/player_build/krevsb.hpp"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

#include "build_fixture.hpp"

// POSIX has the program declare this itself; posix_spawn needs it to pass the test's environment
// on to the child.
extern char** environ;

namespace {

using namespace build_test;
using namespace krev_replay_insights::player_build;

constexpr std::string_view kPage = "https://planner.test/ship";

// Runs Debian's python3 on `script` with `arg` as sys.argv[1]; gives its standard output.
std::string run_python(const std::string& script, const std::string& arg) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, standard output becomes the write end of the pipe; the read end is of no use
  // there and is closed.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  std::string python = "/usr/bin/python3";
  std::string flag = "-c";
  // The list must end with nullptr, and posix_spawn takes char* although it does not change the
  // strings. No shell is involved, so the semicolons and ampersands of a link need no quoting.
  std::array<char*, 5> argv = {python.data(), flag.data(), const_cast<char*>(script.c_str()),
                               const_cast<char*>(arg.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, python.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to close its write end before reading, or read would never report end of file
  // and the loop would hang.
  close(pipe_fds[1]);
  std::string out;
  std::array<char, 4096> buffer{};
  ssize_t n = 0;
  // Drains the pipe before waiting. In the other order, a child with more output than the pipe
  // holds would block while the parent waits for it.
  while ((n = read(pipe_fds[0], buffer.data(), buffer.size())) > 0)
    out.append(buffer.data(), static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  // Only a successful spawn sets pid. A failed assertion in the script shows up as empty output,
  // which then fails the caller's comparison.
  if (spawned == 0) waitpid(pid, nullptr, 0);
  return out;
}

// The example build: SHIPX01 of Nation_A, modules UNIT1 and UNIT2, upgrades MODA and MODB, no captain,
// skills 3 and 11, consumables ABL1 and ABL2, signal EXT1.
BuildInventory example() {
  // Index and nation are all that the expected links and JSON show of a parameter. The captain is
  // left null below, and the writers then put PCW001.
  const auto shared = [](std::string index, std::string nation = "") {
    gp::Param p;
    p.index = std::move(index);
    p.nation = std::move(nation);
    return std::make_shared<const gp::Param>(std::move(p));
  };
  BuildInventory inventory;
  inventory.ship = shared("SHIPX01", "Nation_A");
  inventory.units = {shared("UNIT1"), shared("UNIT2")};
  inventory.modernizations = {shared("MODA"), shared("MODB")};
  inventory.captain_skills = {3, 11};
  inventory.exteriors = {shared("EXT1")};
  for (const char* ability : {"ABL1", "ABL2"}) {
    ResolvedSlot slot;
    slot.ability = shared(ability);
    inventory.slots.push_back(std::move(slot));
  }
  return inventory;
}

TEST(BuildPlanner, WritesTheShortLinkCode) {
  BuildInventory inventory = example();
  // The sections are ship, modules, upgrades, captain, skills, consumables, signals, build version
  // and name. Without a tag no ref part follows.
  EXPECT_EQ(krevsb_build_code(inventory, "replay_abc", std::nullopt, kPage),
            "https://planner.test/ship?shipIndexes=SHIPX01&build="
            "SHIPX01;UNIT1,UNIT2;MODA,MODB;PCW001;3,11;ABL1,ABL2;EXT1;2;replay_abc");

  // Empty lists leave empty sections; a captain is named by its index; nothing is escaped.
  inventory.units.clear();
  inventory.slots.clear();
  inventory.captain_skills.clear();
  auto captain = std::make_shared<gp::Param>();
  captain->index = "PCW777";
  inventory.captain = captain;
  EXPECT_EQ(krevsb_build_code(inventory, "a;b,c", "tag", kPage),
            "https://planner.test/ship?shipIndexes=SHIPX01&build=SHIPX01;;MODA,MODB;PCW777;;;EXT1;2;a;b,c&ref=tag");
  // Nation_A is written without its underscore, and an empty list keeps its key with [].
  EXPECT_EQ(krevsb_ship_config_json(inventory, "n"),
            R"({"BuildName":"n","ShipIndex":"SHIPX01","Nation":"NationA","Modules":[],"Upgrades":["MODA","MODB"],)"
            R"("Captain":"PCW777","Skills":[],"Consumables":[],"Signals":["EXT1"],"BuildVersion":2})");
}

TEST(BuildPlanner, FullLinkInflatesWithPythonToTheShipConfig) {
  const std::string expected =
      R"({"BuildName":"replay_abc","ShipIndex":"SHIPX01","Nation":"NationA","Modules":["UNIT1","UNIT2"],)"
      R"("Upgrades":["MODA","MODB"],"Captain":"PCW001","Skills":[3,11],"Consumables":["ABL1","ABL2"],)"
      R"("Signals":["EXT1"],"BuildVersion":2})";
  ASSERT_EQ(expected.size(), 223U);
  const BuildInventory inventory = example();
  EXPECT_EQ(krevsb_ship_config_json(inventory, "replay_abc"), expected);

  // A name whose Base64 text holds "/", "+" and padding, so that each escape rule is exercised.
  std::string escaped_name;
  // The Base64 text changes with the name, so names are tried until one link holds all three; the
  // test fails if 500 are not enough.
  for (int i = 0; i < 500 && escaped_name.empty(); ++i) {
    const std::string name = "replay_" + std::to_string(i);
    const auto link = krevsb_build_blob(inventory, name, std::nullopt, kPage);
    ASSERT_TRUE(link.has_value());
    if (link->contains("%2F") && link->contains("%2B") && link->ends_with("=")) escaped_name = name;
  }
  ASSERT_FALSE(escaped_name.empty());
  // The third name is not valid UTF-8, yet the script decodes strictly, so the JSON writer must
  // still give valid text. The last needs JSON escapes for its quotes and backslash.
  const std::vector<std::string> names = {"replay_abc", escaped_name, "\xff\xfe", "replay_\"q\"\\x/y+z"};
  // A window value of -15 means raw deflate without the zlib header and checksum, and
  // validate=True rejects stray characters in the Base64 text. The ref goes on the first output
  // line, so one comparison covers both parts.
  const std::string script = R"(
import base64, sys, zlib
link = sys.argv[1]
head, sep, rest = link.partition("&build=")
assert head == "https://planner.test/ship?shipIndexes=SHIPX01", head
blob, _, ref = rest.partition("&ref=")
assert "/" not in blob and "+" not in blob, blob
raw = base64.b64decode(blob.replace("%2F", "/").replace("%2B", "+"), validate=True)
sys.stdout.write(ref + "\n" + zlib.decompress(raw, -15).decode("utf-8"))
)";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    auto link = krevsb_build_blob(inventory, name, name == "replay_abc" ? std::nullopt : std::optional("r1"), kPage);
    ASSERT_TRUE(link.has_value()) << link.error().to_string();
    const std::string decoded = run_python(script, *link);
    const std::string ref = name == "replay_abc" ? "" : "r1";
    EXPECT_EQ(decoded, ref + "\n" + krevsb_ship_config_json(inventory, name));
    if (name == "replay_abc") {
      EXPECT_EQ(decoded, "\n" + expected);
      EXPECT_FALSE(link->ends_with("&ref="));
    }
  }
}

}  // namespace
