// libFuzzer target: the tip commit answer of the hosting service's REST API.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "krev_data_mgr/download_repo/client.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  if (auto sha = krev_data_mgr::download_repo::parse_repository_tip(body); !sha) (void)sha.error().to_string();
  return 0;
}
