#pragma once
// The time zone that query dates are shown and compared in: the core's local zone (UTC when the
// system zone cannot be determined). Tests pin another zone for their thread with ScopedTimeZone.

#include "krev_core/instant.hpp"
#include "krev_core/time_zone.hpp"
#include "quillhaven_config/query/ast.hpp"

namespace quillhaven_config::query {

using LocalDate = krev_core::CivilDate;
using krev_core::ScopedTimeZone;
using krev_core::TimeZone;

using krev_core::civil_from_days;
using krev_core::days_from_civil;
using krev_core::is_valid_date;
using krev_core::local_midnight;
using krev_core::to_local_date;

}  // namespace quillhaven_config::query
