#include "quillhaven/ui/search/query_bar/menus.hpp"

#include <gtest/gtest.h>
