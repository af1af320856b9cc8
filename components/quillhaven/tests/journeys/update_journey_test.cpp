// Journeys through the self-update window.

#include "journey.hpp"

using namespace qh_journey;
