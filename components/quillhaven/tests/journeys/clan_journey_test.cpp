// Journeys through the clan sharing: the history upload from the settings tab.

#include "journey.hpp"

using namespace qh_journey;
