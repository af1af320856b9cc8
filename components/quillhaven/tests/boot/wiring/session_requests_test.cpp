// The session requests that journeys set through the environment: when the host and join requests are raised,
// with or without the network warning, and what the join reads from its token file.
#include "quillhaven/boot/wiring/session_requests.hpp"

#include "krev_core/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quillhaven;
namespace fs = std::filesystem;

class SessionRequestsTest : public ::testing::Test {
 protected:
  boot::wiring::SessionRequests requests(boot::wiring::SessionRequestOptions options) {
    return boot::wiring::SessionRequests(std::move(options), [this](const std::string& line) { lines.push_back(line); });
  }
  void suppress_warning(bool suppressed) {
    auto write = state->settings->write();
    state->settings->value().settings.suppress_p2p_ip_warning = suppressed;
  }

  krev_core::TempDir temp;
  std::unique_ptr<state::tab_state::TabState> state = state::tab_state::TabState::create(
      [] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  std::vector<std::string> lines;
};

TEST_F(SessionRequestsTest, HostingIsAskedForOnceAtTheFirstFrameWithTheWarningUnlessSwitchedOff) {
  for (const bool suppressed : {false, true}) {
    SCOPED_TRACE(suppressed);
    state->host_pending = state->show_network_warning = false;
    suppress_warning(suppressed);
    auto hook = requests({.host_token_file = temp.path() / "token"});
    hook.before_start(*state);
    EXPECT_TRUE(state->host_pending);
    EXPECT_EQ(state->show_network_warning, !suppressed);
    EXPECT_FALSE(state->join_pending);
    // Taken by the frame's start; a later frame asks nothing again.
    state->host_pending = state->show_network_warning = false;
    hook.before_start(*state);
    EXPECT_FALSE(state->host_pending || state->show_network_warning);
  }
}

TEST_F(SessionRequestsTest, JoiningWaitsForATokenFileWithContentThenAsksOnce) {
  const fs::path file = temp.path() / "join-token";
  auto hook = requests({.join_token_file = file});
  hook.before_start(*state);
  EXPECT_FALSE(state->join_pending);
  std::ofstream(file).flush();  // there, but still empty
  hook.before_start(*state);
  EXPECT_FALSE(state->join_pending);

  std::ofstream(file) << "qh1-token-text\n";
  hook.before_start(*state);
  EXPECT_TRUE(state->join_pending);
  EXPECT_TRUE(state->show_network_warning);
  // The frame's start trims it, as it does a pasted token.
  EXPECT_EQ(state->join_token_text, "qh1-token-text\n");
  EXPECT_FALSE(state->host_pending);

  state->join_pending = state->show_network_warning = false;
  state->join_token_text.clear();
  hook.before_start(*state);
  EXPECT_FALSE(state->join_pending);
  EXPECT_TRUE(state->join_token_text.empty());
  EXPECT_TRUE(lines.empty()) << lines.front();
}

TEST_F(SessionRequestsTest, NothingIsAskedWithoutTheVariables) {
  auto hook = requests({});
  hook.before_start(*state);
  EXPECT_FALSE(state->host_pending || state->join_pending || state->show_network_warning);
}

}  // namespace
