// libFuzzer target: any bytes read as a material record give its properties and their JSON form or an
// error, never a fault.
#include "dovuzeruro/models/material.hpp"
#include "dovuzeruro/models/prototype_json.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span bytes(data, size);
  (void)dovuzeruro::models::decode_prototype_json(dovuzeruro::data::PrototypeKind::Material, bytes);
  if (const auto material = dovuzeruro::models::MaterialPrototype::parse(bytes)) {
    (void)material->find_property("diffuseMap");
  }
  return 0;
}
