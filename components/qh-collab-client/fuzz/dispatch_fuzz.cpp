// libFuzzer target: a host's handling of received messages, as records of [sender][length][archive]; after
// each, the catch-up a newcomer would get must still encode, read back and validate.
#include "tests/peer/dispatch_records.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qh_collab_client::dispatch_records::Host host;
  if (auto fault = qh_collab_client::dispatch_records::run({data, size}, host)) {
    std::fprintf(stderr, "catch-up fault: %s\n", fault->c_str());
    std::abort();
  }
  return 0;
}
