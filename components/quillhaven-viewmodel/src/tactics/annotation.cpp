#include "quillhaven_viewmodel/tactics/annotation.hpp"

#include <type_traits>
#include <utility>

namespace quillhaven_viewmodel::tactics {
namespace {

// Both kinds name their fields alike, so each copy serves both directions.
template <class To, class From>
To copy_flags(const From& f) {
  return To{f.detection, f.main_battery, f.secondary_battery, f.torpedo, f.radar, f.hydro};
}

template <class To, class From>
std::optional<To> copy_config(const std::optional<From>& from) {
  if (!from) return std::nullopt;
  using Flags = decltype(To::range_filter);
  return To{from->param_id,
            from->ship_name,
            from->hull_name,
            from->vis_coeff,
            from->gm_coeff,
            from->gs_coeff,
            copy_flags<Flags>(from->range_filter)};
}

template <class To, class From>
To copy_variant(const From& from) {
  using namespace annotation;
  namespace pa = preset_annotation;
  if constexpr (std::is_same_v<From, Ship> || std::is_same_v<From, pa::Ship>) {
    using Config = typename decltype(To::config)::value_type;
    return To{from.pos, from.yaw, from.species, from.friendly, copy_config<Config>(from.config)};
  } else if constexpr (std::is_same_v<From, FreehandStroke> || std::is_same_v<From, pa::FreehandStroke> ||
                       std::is_same_v<From, Arrow> || std::is_same_v<From, pa::Arrow>) {
    return To{from.points, from.color, from.width};
  } else if constexpr (std::is_same_v<From, Line> || std::is_same_v<From, pa::Line> ||
                       std::is_same_v<From, Measurement> || std::is_same_v<From, pa::Measurement>) {
    return To{from.start, from.end, from.color, from.width};
  } else if constexpr (std::is_same_v<From, Circle> || std::is_same_v<From, pa::Circle>) {
    return To{from.center, from.radius, from.color, from.width, from.filled};
  } else if constexpr (std::is_same_v<From, Rectangle> || std::is_same_v<From, pa::Rectangle>) {
    return To{from.center, from.half_size, from.rotation, from.color, from.width, from.filled};
  } else {
    static_assert(std::is_same_v<From, Triangle> || std::is_same_v<From, pa::Triangle>);
    return To{from.center, from.radius, from.rotation, from.color, from.width, from.filled};
  }
}

template <class T, class Variant, std::size_t I = 0>
constexpr std::size_t index_in() {
  if constexpr (std::is_same_v<T, std::variant_alternative_t<I, Variant>>) {
    return I;
  } else {
    return index_in<T, Variant, I + 1>();
  }
}

// The two variants list their kinds in the same order, so a kind keeps its index.
template <class ToVariant, class FromVariant>
ToVariant convert(const FromVariant& from) {
  static_assert(std::variant_size_v<ToVariant> == std::variant_size_v<FromVariant>);
  return std::visit(
      [](const auto& kind) -> ToVariant {
        constexpr std::size_t index = index_in<std::decay_t<decltype(kind)>, FromVariant>();
        using To = std::variant_alternative_t<index, ToVariant>;
        return ToVariant{std::in_place_index<index>, copy_variant<To>(kind)};
      },
      from);
}

}  // namespace

PresetAnnotation convert_annotation_kind(const Annotation& annotation) { return convert<PresetAnnotation>(annotation); }

Annotation convert_annotation_kind(const PresetAnnotation& annotation) { return convert<Annotation>(annotation); }

}  // namespace quillhaven_viewmodel::tactics
