/*
 * Streams the record as compact JSON text through a buffer, without building a tree, and holds the
 * file-descriptor sink and the choice of output format. Comma placement depends on one flag per
 * open container plus a flag for a key still waiting for its value. The same encoder can also
 * write vehicles in batches into an array that the caller opened, with the comma state carried
 * between calls.
 */
#include <unistd.h>
#include <cerrno>
#include <charconv>
#include <vector>

#include "buffered_out.hpp"
#include "encode.hpp"

namespace quillhaven_viewmodel::replay_export {
namespace {

// Copies unescaped stretches in one piece and breaks only at bytes that need escaping. For a"b the
// quote at index 1 flushes "a", appends the escape and sets run to 2, and the final append writes
// "b". Bytes from 0x80 up pass unchanged, so UTF-8 sequences stay whole.
void append_json_string(detail::BufferedOut& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.append('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Without the unsigned cast, a byte above 0x7f could be negative and index outside kHex.
    const auto c = static_cast<unsigned char>(text[i]);
    std::string_view escaped;
    char unicode[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
    switch (c) {
      case '"': escaped = "\\\""; break;
      case '\\': escaped = "\\\\"; break;
      case '\b': escaped = "\\b"; break;
      case '\t': escaped = "\\t"; break;
      case '\n': escaped = "\\n"; break;
      case '\f': escaped = "\\f"; break;
      case '\r': escaped = "\\r"; break;
      default:
        if (c < 0x20) escaped = std::string_view(unicode, 6);
    }
    if (escaped.empty()) continue;
    out.append(text.substr(run, i - run));
    out.append(escaped);
    run = i + 1;
  }
  out.append(text.substr(run));
  out.append('"');
}

class JsonEncoder final : public detail::Encoder {
 public:
  explicit JsonEncoder(detail::BufferedOut& out) : out_(out) {}
  // Continue an array whose opening bracket the caller wrote.
  void continue_array(bool first) { first_.push_back(first); }
  // Needs the array level still on the stack; it turns false once an element has been written.
  bool array_first() const { return first_.back(); }

  void begin_record(std::size_t) override { open('{'); }
  void end_record() override { close('}'); }
  void key(std::string_view name) override {
    // Has to run before after_key_ is set: here it writes the comma between members, and the flag
    // then makes the value's own call skip one.
    separate();
    append_json_string(out_, name);
    out_.append(':');
    after_key_ = true;
  }
  void begin_id_map(std::size_t) override { open('{'); }
  void id_key(std::int64_t id) override { key(std::to_string(id)); }
  void end_id_map() override { close('}'); }
  void begin_list(std::size_t) override { open('['); }
  void end_list() override { close(']'); }
  void signed_integer(std::int64_t value) override { scalar(std::to_string(value)); }
  void unsigned_integer(std::uint64_t value) override { scalar(std::to_string(value)); }
  void float32(float value) override { scalar(json_float_text(value)); }
  void float64(double value) override { scalar(json_double_text(value)); }
  void boolean(bool value) override { scalar(value ? "true" : "false"); }
  void text(std::string_view value) override {
    separate();
    append_json_string(out_, value);
  }
  void null() override { scalar("null"); }

 private:
  // A value inside an array needs a "," before all but the first; a value after a key needs nothing.
  void separate() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    // The root value belongs to no container and gets no comma.
    if (first_.empty()) return;
    if (!first_.back()) out_.append(',');
    first_.back() = false;
  }
  void open(char bracket) {
    // The comma belongs to the enclosing level, so it is settled before the new level is pushed.
    separate();
    out_.append(bracket);
    first_.push_back(true);
  }
  void close(char bracket) {
    out_.append(bracket);
    first_.pop_back();
  }
  void scalar(std::string_view text) {
    separate();
    out_.append(text);
  }

  detail::BufferedOut& out_;
  std::vector<bool> first_;
  bool after_key_ = false;
};

}  // namespace

// Loops because write may accept only part of the bytes. An interrupted call is repeated; on other
// errors, the bytes already written stay in the descriptor.
WriteResult FdSink::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ExportWriteError{std::error_code(errno, std::generic_category())});
    }
    // No progress without an error would otherwise loop forever.
    if (written == 0) return std::unexpected(ExportWriteError{std::make_error_code(std::errc::io_error)});
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

WriteResult serialize_json(const ReplayExport& record, ExportSink& out) {
  detail::BufferedOut buffered(out);
  JsonEncoder encoder(buffered);
  detail::encode_document(encoder, record);
  // The encoder calls return nothing, so the outcome of writing reaches the caller only through
  // this flush.
  return buffered.flush();
}

// first is read and updated: start with true and pass the same variable to each batch. After a
// non-empty batch it is false, so the next one begins with a comma; an empty batch leaves it
// unchanged. The caller writes both brackets.
WriteResult write_vehicle_entries(std::span<const ExportVehicle> vehicles, ExportSink& out, bool& first) {
  detail::BufferedOut buffered(out);
  JsonEncoder encoder(buffered);
  encoder.continue_array(first);
  for (const auto& vehicle : vehicles) detail::encode_vehicle(encoder, vehicle);
  first = encoder.array_first();
  return buffered.flush();
}

std::string_view export_extension(ReplayExportFormat format) {
  switch (format) {
    case ReplayExportFormat::Json: return "json";
    case ReplayExportFormat::Cbor: return "cbor";
    case ReplayExportFormat::Csv: return "csv";
  }
  return "json";
}

WriteResult write_replay_export(ReplayExport record, ReplayExportFormat format, ExportSink& out) {
  switch (format) {
    case ReplayExportFormat::Json: return serialize_json(record, out);
    case ReplayExportFormat::Cbor: return serialize_cbor(record, out);
    case ReplayExportFormat::Csv: return serialize_csv(std::move(record), out);
  }
  // A value outside the enum falls back to JSON, matching the "json" that export_extension returns
  // for it.
  return serialize_json(record, out);
}

}  // namespace quillhaven_viewmodel::replay_export
