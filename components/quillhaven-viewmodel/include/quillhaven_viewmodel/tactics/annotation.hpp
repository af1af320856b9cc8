#pragma once
// A map board's annotation is the collaboration protocol's shared record; here is its copy to and from the
// saved preset's annotation.

#include "qh_collab_protocol/protocol/annotation.hpp"
#include "quillhaven_viewmodel/tactics/preset.hpp"

namespace quillhaven_viewmodel::tactics {

using BoardTag = qh_collab_protocol::protocol::AnnotationTag;
using MapPoint = qh_collab_protocol::protocol::MapPoint;
using AnnotationColor = qh_collab_protocol::protocol::AnnotationColor;
using RangeFlags = qh_collab_protocol::protocol::RangeFilter;
using ShipAnnotationConfig = qh_collab_protocol::protocol::AnnotationShipConfig;

namespace annotation = qh_collab_protocol::protocol::annotation;

using Annotation = qh_collab_protocol::protocol::Annotation;

// The same variant with every field copied unchanged (numbers bit for bit); never fails.
[[nodiscard]] PresetAnnotation convert_annotation_kind(const Annotation& annotation);
[[nodiscard]] Annotation convert_annotation_kind(const PresetAnnotation& annotation);

}  // namespace quillhaven_viewmodel::tactics
