#include "dovuzeruro/rpc/enums.hpp"

#include <gtest/gtest.h>

namespace {

using namespace dovuzeruro::rpc;

TEST(Enums, ParseKnownNamesAndKeepOthers) {
  EXPECT_EQ(BattleStage::from_str("WAITING"), BattleStage::WAITING);
  EXPECT_EQ(BattleStage::from_str("waiting").name(), "waiting");
}

}  // namespace
