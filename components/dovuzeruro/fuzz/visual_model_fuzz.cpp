// libFuzzer target: any bytes read as a visual record, or as a model record at either end of them, give a
// prototype and its JSON form or an error, never a fault nor an endless walk.
#include "dovuzeruro/models/model.hpp"
#include "dovuzeruro/models/prototype_json.hpp"
#include "dovuzeruro/models/visual.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span bytes(data, size);
  using dovuzeruro::data::PrototypeKind;
  (void)dovuzeruro::models::decode_prototype_json(PrototypeKind::Visual, bytes);
  (void)dovuzeruro::models::decode_prototype_json(PrototypeKind::Model, bytes);
  // A record in the middle of its database's data, as nested records are.
  if (size >= 1) (void)dovuzeruro::models::ModelPrototype::parse(bytes, data[0]);
  if (size >= 4) (void)dovuzeruro::models::ModelPrototype::parse_dyes(bytes, data[1], data[2] % 8);
  return 0;
}
