// libFuzzer target: the commit listing's answer that says which commit the constants repository is at.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "krev_data_mgr/constants/latest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto sha = krev_data_mgr::constants::newest_listed_commit(text); sha) (void)sha->size();
  return 0;
}
