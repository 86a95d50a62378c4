#include <gtest/gtest.h>
#include "bisectix.hpp"
TEST(Bisectix, Placeholder) {}
