#include "quillhaven/ui/player_tracker/refresh.hpp"

#include <gtest/gtest.h>
