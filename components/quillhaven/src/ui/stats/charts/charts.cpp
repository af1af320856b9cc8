#include "quillhaven/ui/stats/charts/charts.hpp"
