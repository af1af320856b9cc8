#pragma once
// One walk over the export record for every structured form: the JSON text, CBOR and the JSON value differ
// only in how each kind of value becomes output.

#include <cstdint>
#include <span>
#include <string_view>

#include "quillhaven_viewmodel/replay_export/record.hpp"

namespace quillhaven_viewmodel::replay_export::detail {

class Encoder {
 public:
  virtual ~Encoder() = default;
  // Every record writes all its fields: `fields` is constant per record type.
  virtual void begin_record(std::size_t fields) = 0;
  virtual void end_record() = 0;
  virtual void key(std::string_view name) = 0;
  // A map keyed by account ids: JSON quotes the key, CBOR writes an integer.
  virtual void begin_id_map(std::size_t entries) = 0;
  virtual void id_key(std::int64_t id) = 0;
  virtual void end_id_map() = 0;
  virtual void begin_list(std::size_t elements) = 0;
  virtual void end_list() = 0;
  virtual void signed_integer(std::int64_t value) = 0;
  virtual void unsigned_integer(std::uint64_t value) = 0;
  virtual void float32(float value) = 0;
  virtual void float64(double value) = 0;
  virtual void boolean(bool value) = 0;
  virtual void text(std::string_view value) = 0;
  virtual void null() = 0;
};

void encode_document(Encoder& out, const ReplayExport& record);
void encode_vehicle(Encoder& out, const ExportVehicle& vehicle);

}  // namespace quillhaven_viewmodel::replay_export::detail
