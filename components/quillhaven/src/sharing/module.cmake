# The clan-history upload and manual Discord post jobs, with the records the user interface reads.
qh_component(quillhaven-sharing
  SOURCES src/sharing/sharing.cpp
  DEPS quillhaven-boot quillhaven-util
  PRIVATE_DEPS quillhaven-network krev-core nlohmann_json::nlohmann_json spdlog::spdlog)

qh_component_test(quillhaven-sharing-tests
  SOURCES tests/sharing/sharing_test.cpp
  DEPS quillhaven-sharing)

qh_fuzz_target(posted_battles SOURCES fuzz/posted_battles_fuzz.cpp DEPS quillhaven-sharing)
