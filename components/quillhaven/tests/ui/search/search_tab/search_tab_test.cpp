#include "quillhaven/ui/search/search_tab/search_tab.hpp"

#include <gtest/gtest.h>
