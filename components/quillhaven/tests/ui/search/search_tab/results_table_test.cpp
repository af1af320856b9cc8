#include "quillhaven/ui/search/search_tab/results_table.hpp"

#include <gtest/gtest.h>
