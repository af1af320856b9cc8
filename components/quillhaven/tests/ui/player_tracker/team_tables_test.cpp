#include "quillhaven/ui/player_tracker/team_tables.hpp"

#include <gtest/gtest.h>
