// Received-message streams that once broke the catch-up of every later newcomer, run as the fuzz target
// runs them: a peer that fills a board past 50 cap points, or the replay past 1000 annotations.
#include "dispatch_records.hpp"

#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace qh_collab_client {
namespace {

std::vector<std::uint8_t> corpus_file(const char* name) {
  std::ifstream in(qh_test_paths::source_dir() / "components/qh-collab-client/fuzz/corpus/collab_dispatch" / name,
                   std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DispatchRecords, SetsFilledPastTheirSyncsLimitsStillReachANewcomer) {
  struct Case {
    const char* file;
    std::size_t cap_points;
    std::size_t replay_annotations;
  };
  for (const Case& c : {Case{"caps51.bin", 50, 0}, Case{"annotations1001.bin", 0, 1000}}) {
    SCOPED_TRACE(c.file);
    const auto data = corpus_file(c.file);
    ASSERT_FALSE(data.empty());
    dispatch_records::Host host;
    EXPECT_EQ(dispatch_records::run(data, host), std::nullopt);
    SessionState& state = host.state();
    std::size_t caps = 0;
    for (const auto& [id, board] : state.boards) caps += board.cap_points.size();
    EXPECT_EQ(caps, c.cap_points);
    EXPECT_EQ(state.replay_annotations ? state.replay_annotations->ids.size() : 0U, c.replay_annotations);
  }
}

}  // namespace
}  // namespace qh_collab_client
