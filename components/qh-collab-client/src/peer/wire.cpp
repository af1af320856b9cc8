/*
 * Moves collaboration messages between transport streams and the codec. Two small adapters present
 * a stream as the codec's byte reader and writer, and carry one deadline through every call the
 * codec makes. Since the codec passes errors on as text, the reader also remembers the timeout,
 * the close reason and the byte count, and read_from uses these to choose the outcome. Writers can
 * send a message directly or encode it once and send the shared bytes.
 */
#include "wire.hpp"

#include "log.hpp"

#include <cstddef>
#include <span>

namespace qh_collab_client {

namespace {

// A transport failure as the codec reads it: the end of the link must carry "closed" or "reset" in its text.
std::string codec_text(const transport::TransportError& error) {
  // Text that already has such a word passes unchanged. Otherwise the kind supplies it: a Reset
  // with the text "code 7" becomes "stream reset: code 7".
  const bool says_end = error.text.find("closed") != std::string::npos ||
                        error.text.find("reset") != std::string::npos ||
                        error.text.find("finished") != std::string::npos;
  if (says_end) return error.text;
  if (error.kind == transport::ErrorKind::Closed) return "connection closed: " + error.text;
  if (error.kind == transport::ErrorKind::Reset) return "stream reset: " + error.text;
  return error.text;
}

// Lives for one frame. The deadline is a point in time, not a span per call, so a peer that
// trickles bytes does not extend it.
class StreamReader final : public proto::ByteReader {
 public:
  StreamReader(transport::RecvStream& stream, transport::Deadline deadline) : stream_(stream), deadline_(deadline) {}
  std::expected<std::size_t, std::string> read(std::span<std::uint8_t> into) override {
    auto got = stream_.read(std::as_writable_bytes(into), deadline_);
    if (got) {
      taken_ += *got;
      return *got;
    }
    // Recorded here because the string returned below no longer carries the error's kind.
    timed_out_ = got.error().kind == transport::ErrorKind::TimedOut;
    // Only a close with a code of its own says why; a plain close or end needs no words.
    if (got.error().code != 0) failure_ = got.error().text;
    return std::unexpected(codec_text(got.error()));
  }
  [[nodiscard]] bool timed_out() const { return timed_out_; }
  [[nodiscard]] std::size_t taken() const { return taken_; }
  [[nodiscard]] const std::string& failure() const { return failure_; }

 private:
  transport::RecvStream& stream_;
  transport::Deadline deadline_;
  std::string failure_;
  std::size_t taken_ = 0;
  bool timed_out_ = false;
};

class StreamWriter final : public proto::ByteWriter {
 public:
  StreamWriter(transport::SendStream& stream, transport::Deadline deadline) : stream_(stream), deadline_(deadline) {}
  std::expected<void, std::string> write_all(std::span<const std::uint8_t> bytes) override {
    auto written = stream_.write_all(std::as_bytes(bytes), deadline_);
    if (!written) return std::unexpected(written.error().text);
    return {};
  }

 private:
  transport::SendStream& stream_;
  transport::Deadline deadline_;
};

}  // namespace

ReadOutcome read_from(transport::RecvStream& stream, transport::Deadline deadline, const proto::ReadLimits& limits) {
  std::size_t frame_bytes = 0;
  return read_from(stream, deadline, limits, frame_bytes);
}

ReadOutcome read_from(transport::RecvStream& stream, transport::Deadline deadline, const proto::ReadLimits& limits,
                      std::size_t& frame_bytes) {
  StreamReader reader(stream, deadline);
  std::uint64_t inflated = 0;
  auto result = proto::read_message(reader, limits, inflated);
  // Set before the result is examined, so failed reads are counted too. With 100 bytes taken and
  // 4000 inflated, the caller sees 4100.
  frame_bytes = reader.taken() + static_cast<std::size_t>(inflated);
  if (!result) {
    // Tested first, because a timeout reaches the codec as an ordinary read error and would
    // otherwise come back as a plain failure string.
    if (reader.timed_out()) return ReadTimedOut{};
    // The stream still stands at a frame boundary, so the next read can go on; the plain string
    // below is for errors without that assurance.
    if (result.error().stream_in_step) return RefusedMessage{error_text(result.error())};
    return error_text(result.error());
  }
  if (std::holds_alternative<proto::StreamClosed>(*result)) return StreamClosed{reader.failure()};
  return std::get<CollabMessage>(std::move(*result));
}

std::expected<void, std::string> write_to(transport::SendStream& stream, const CollabMessage& message,
                                          transport::Deadline deadline) {
  StreamWriter writer(stream, deadline);
  auto written = proto::write_message(writer, message);
  if (!written) return std::unexpected(error_text(written.error()));
  return {};
}

// The pointer is dereferenced unchecked, so bytes must not be null.
std::expected<void, std::string> write_bytes(transport::SendStream& stream, const SharedBytes& bytes,
                                             transport::Deadline deadline) {
  StreamWriter writer(stream, deadline);
  auto written = proto::write_frame(writer, *bytes);
  if (!written) return std::unexpected(error_text(written.error()));
  return {};
}

// The result is immutable and reference counted, so one encoding can go to several streams without
// being copied or encoded again.
std::expected<SharedBytes, std::string> encode_shared(const CollabMessage& message) {
  auto encoded = proto::encode_message(message);
  if (!encoded) return std::unexpected(error_text(encoded.error()));
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(*encoded));
}

}  // namespace qh_collab_client
