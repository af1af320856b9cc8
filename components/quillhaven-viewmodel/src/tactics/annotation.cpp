/*
 * Converts annotations between the board form and the preset form, which share the same kinds and
 * fields but carry different tag types. The public functions pick the target tag and hand over to
 * convert, which visits the variant and calls the copy overload for the kind it holds.
 */
#include "quillhaven_viewmodel/tactics/annotation.hpp"

namespace quillhaven_viewmodel::tactics {
namespace {

namespace k = annotation_kinds;

// Each kind to the kind of the same name under the other tag, field by field.
template <class To, class From>
k::RangeFlags<To> copy(const k::RangeFlags<From>& f) {
  // Members are matched by position here and in the copies below, so the order must follow each
  // type's declaration. Two swapped flags would still compile and quietly change places.
  return {f.detection, f.main_battery, f.secondary_battery, f.torpedo, f.radar, f.hydro};
}
template <class To, class From>
k::ShipConfig<To> copy(const k::ShipConfig<From>& c) {
  // range_filter carries the tag too and needs its own conversion; its copy overload has to stand
  // above this one to be found.
  return {c.param_id, c.ship_name, c.hull_name, c.vis_coeff, c.gm_coeff, c.gs_coeff, copy<To>(c.range_filter)};
}
template <class To, class From>
k::Ship<To> copy(const k::Ship<From>& s) {
  std::optional<k::ShipConfig<To>> config;
  if (s.config) config = copy<To>(*s.config);
  return {s.pos, s.yaw, s.species, s.friendly, std::move(config)};
}
template <class To, class From>
k::FreehandStroke<To> copy(const k::FreehandStroke<From>& s) {
  return {s.points, s.color, s.width};
}
template <class To, class From>
k::Line<To> copy(const k::Line<From>& s) {
  return {s.start, s.end, s.color, s.width};
}
template <class To, class From>
k::Circle<To> copy(const k::Circle<From>& s) {
  return {s.center, s.radius, s.color, s.width, s.filled};
}
template <class To, class From>
k::Rectangle<To> copy(const k::Rectangle<From>& s) {
  return {s.center, s.half_size, s.rotation, s.color, s.width, s.filled};
}
template <class To, class From>
k::Triangle<To> copy(const k::Triangle<From>& s) {
  return {s.center, s.radius, s.rotation, s.color, s.width, s.filled};
}
template <class To, class From>
k::Arrow<To> copy(const k::Arrow<From>& s) {
  return {s.points, s.color, s.width};
}
template <class To, class From>
k::Measurement<To> copy(const k::Measurement<From>& s) {
  return {s.start, s.end, s.color, s.width};
}

template <class To, class From>
k::Variant<To> convert(const k::Variant<From>& from) {
  // The written return type is needed: std::visit wants one type from all alternatives, while copy
  // returns a different type for each kind.
  return std::visit([](const auto& kind) -> k::Variant<To> { return copy<To>(kind); }, from);
}

}  // namespace

PresetAnnotation convert_annotation_kind(const Annotation& annotation) { return convert<PresetTag>(annotation); }

Annotation convert_annotation_kind(const PresetAnnotation& annotation) { return convert<BoardTag>(annotation); }

}  // namespace quillhaven_viewmodel::tactics
