// libFuzzer target: any bytes given as a command scheme give sections or none, never a fault.
#include "quillhaven_viewmodel/controls/key_bindings.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto sections =
      quillhaven_viewmodel::controls::parse_replay_key_bindings(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& section : sections) {
    for (const auto& binding : section.bindings) {
      if (binding.primary.empty()) __builtin_trap();
    }
  }
  return 0;
}
