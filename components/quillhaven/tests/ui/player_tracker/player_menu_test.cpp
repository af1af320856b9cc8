#include "quillhaven/ui/player_tracker/player_menu.hpp"

#include <gtest/gtest.h>
