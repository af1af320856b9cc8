// Tests of the vehicles ingest.

#include <gtest/gtest.h>
