// Journeys through the Discord battle post.

#include "journey.hpp"

using namespace qh_journey;
