#include "engine/Envelopes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

// The attack's shortcut past its end must give exactly the division it skips, at every age
// around the end of attacks of awkward lengths.
TEST (Envelopes, AttackFractionIsTheClampedQuotient)
{
    int checked = 0;
    for (double length : { 4.0, 4.5, 441.0, 479.99999999999994, 480.00000000000006, 2205.3, 96000.0 })
        for (double age = std::max (0.0, std::floor (length) - 3.0); age <= length + 3.0; age += 1.0)
        {
            for (double a : { age, std::nextafter (length, 0.0), length, std::nextafter (length, 1.0e9) })
                EXPECT_EQ (veldrin::attackFraction (a, length), std::min (a / length, 1.0)) << a << " / " << length;
            ++checked;
        }
    EXPECT_GT (checked, 40);
    EXPECT_EQ (veldrin::attackFraction (120.0, 480.0), 0.25);
}
