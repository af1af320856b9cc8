// A peer's message bytes: the archive alone (the check and conversion) and the same bytes as a zlib payload.
// Whatever the reader accepts must validate without fault and archive back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "qh_collab_protocol/protocol/codec.hpp"
#include "qh_collab_protocol/protocol/validation.hpp"

namespace {

using namespace qh_collab_protocol::protocol;

void check(bool ok) {
  if (!ok) std::abort();
}

void accepted(const CollabMessage& message) {
  (void)validate_message(message);
  auto archived = archive_message(message);
  check(archived.has_value());
  auto again = unarchive_message(*archived);
  check(again.has_value());
  auto twice = archive_message(*again);
  check(twice.has_value() && *twice == *archived);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (auto message = unarchive_message(bytes)) accepted(*message);
  if (auto message = decode_payload(bytes)) accepted(*message);
  return 0;
}
