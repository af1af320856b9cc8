#pragma once
// The battle export's file forms: compact JSON, CBOR (RFC 8949, shortest heads and floats) and CSV rows of
// the vehicles; and the same document as an in-memory JSON value.

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "quillhaven_viewmodel/replay_export/record.hpp"

namespace quillhaven_viewmodel::replay_export {

struct ExportWriteError {
  std::error_code code;
  [[nodiscard]] std::string to_string() const { return code.message(); }
};
using WriteResult = std::expected<void, ExportWriteError>;

// Where an export goes; a write takes all the bytes or fails.
class ExportSink {
 public:
  virtual ~ExportSink() = default;
  [[nodiscard]] virtual WriteResult write(std::string_view bytes) = 0;
};

// An open file descriptor; an interrupted write is repeated, a write that takes no bytes fails.
class FdSink final : public ExportSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  [[nodiscard]] WriteResult write(std::string_view bytes) override;

 private:
  int fd_;
};

// Each writer stops at the first failed write and returns its error; what was written stays.
[[nodiscard]] WriteResult serialize_json(const ReplayExport& record, ExportSink& out);
[[nodiscard]] WriteResult serialize_cbor(const ReplayExport& record, ExportSink& out);
// The JSON form indented by two blanks per level, as a person reads it.
[[nodiscard]] WriteResult serialize_json_pretty(const ReplayExport& record, ExportSink& out);
[[nodiscard]] WriteResult serialize_csv(ReplayExport record, ExportSink& out);
[[nodiscard]] WriteResult write_replay_export(ReplayExport record, ReplayExportFormat format, ExportSink& out);

// The vehicle entries alone: JSON array elements (a "," before each unless `first` is set; `first` is
// cleared once one is written), or one CBOR map per vehicle after the caller's array head.
[[nodiscard]] WriteResult write_vehicle_entries(std::span<const ExportVehicle> vehicles, ExportSink& out, bool& first);
[[nodiscard]] WriteResult serialize_vehicles_cbor(std::span<const ExportVehicle> vehicles, ExportSink& out);

// The document as a value with the file forms' keys in their order; 32-bit floats widened.
[[nodiscard]] nlohmann::ordered_json to_json_value(const ReplayExport& record);

// Number texts of the file forms, public for their own tests.
[[nodiscard]] std::string json_float_text(float value);    // "null" when not finite
[[nodiscard]] std::string json_double_text(double value);  // "null" when not finite
[[nodiscard]] std::string csv_double_text(double value);

}  // namespace quillhaven_viewmodel::replay_export
