#include "quillhaven/ui/search/search_tab/search_tasks.hpp"

#include <gtest/gtest.h>
