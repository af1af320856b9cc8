#include "quillhaven/ui/player_tracker/rows.hpp"

#include <gtest/gtest.h>
