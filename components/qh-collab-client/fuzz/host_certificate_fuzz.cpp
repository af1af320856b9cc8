// libFuzzer target: the joiner's reading of the key in the certificate a host sends, on any bytes.
#include "src/transport/certificate.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  [[maybe_unused]] const auto key = qh_collab_client::transport::certificate_ed25519_key({data, size});
  return 0;
}
