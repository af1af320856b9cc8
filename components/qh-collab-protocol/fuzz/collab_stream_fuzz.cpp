// A link's receive half from outside: frames read in chunks of the size the first byte picks, until the
// stream ends or a frame is refused. Nothing may fault, and no read may run past the announced bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "qh_collab_protocol/protocol/codec.hpp"
#include "qh_collab_protocol/protocol/validation.hpp"

namespace {

using namespace qh_collab_protocol::protocol;

class Chunks final : public ByteReader {
 public:
  Chunks(std::span<const std::uint8_t> bytes, std::size_t chunk) : bytes_(bytes), chunk_(chunk) {}
  std::expected<std::size_t, std::string> read(std::span<std::uint8_t> into) override {
    if (into.empty()) std::abort();
    const std::size_t n = std::min({into.size(), chunk_, bytes_.size() - at_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, into.begin());
    at_ += n;
    return n;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t chunk_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // A small limit keeps the fuzzer's allocations small; the limit's own boundary is the tests' part.
  constexpr std::uint64_t kLimit = 1 << 20;
  Chunks stream(std::span(data + 1, size - 1), static_cast<std::size_t>(data[0] % 16) + 1);
  for (int frames = 0; frames < 64; ++frames) {
    auto result = read_message(stream, kLimit);
    if (!result || std::holds_alternative<StreamClosed>(*result)) break;
    (void)validate_message(std::get<CollabMessage>(*result));
  }
  return 0;
}
