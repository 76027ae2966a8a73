/*
 * Checks a curve through float values at increasing key times: which keys Build accepts, how
 * values get in, and what Evaluate returns at, between and outside the keys. The calls follow one
 * order: Build fixes the number of keys and their times, the pushes or Fill set the values, and
 * Evaluate reads the result. Out of that order, on a spline not built or already released, the
 * calls do nothing and evaluation gives 0. Expected values come from hand calculation and from a
 * separate double-precision solver.
 */
#include "engine/NextSpline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

TEST(Spline, BuildNeedsThreeIncreasingKeys) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        int32_t n;
        float times[4];
        bool ok;
    };
    // NaN compares false in both directions, so a check that looks for falling times would let it
    // through. Infinity does increase after 1 and has to be refused for itself.
    const Case cases[] = {
        {"two keys", 2, {0, 1}, false},
        {"zero keys", 0, {}, false},
        {"negative count", -5, {}, false},
        {"three keys", 3, {0, 1, 2}, true},
        {"equal times", 3, {0, 1, 1}, false},
        {"falling times", 4, {0, 2, 1, 3}, false},
        {"NaN time", 3, {0, nan, 2}, false},
        {"infinite time", 3, {0, 1, inf}, false},
    };
    for (const Case& c : cases) {
        NextSpline s;
        // A good build comes first, so the failing one has an existing spline to clear.
        ASSERT_EQ(0, s.Build(5, nullptr));
        EXPECT_EQ(c.ok ? 0 : -1, s.Build(c.n, c.times)) << c.what;
        EXPECT_EQ(c.ok ? c.n : 0, s.GetCount()) << c.what << ": a failed build leaves the spline empty";
        EXPECT_EQ(c.ok, s.IsBuilt()) << c.what;
    }
    NextSpline s;
    // Null times ask for default keys, which are in order, so the size limit alone can refuse this
    // count.
    EXPECT_EQ(-1, s.Build(std::numeric_limits<int32_t>::max(), nullptr)) << "size guard";
}

TEST(Spline, EmptySplineDoesNothing) {
    NextSpline s;
    s.Fill(3.0f);
    s.PushFront(1.0f);
    s.PushBack(2.0f);
    EXPECT_EQ(0.0f, s.Evaluate(0.5f));
    EXPECT_FALSE(s.IsBuilt());

    ASSERT_EQ(0, s.Build(4, nullptr));
    s.Release();
    s.PushBack(2.0f);
    EXPECT_EQ(0.0f, s.Evaluate(0.5f));
    EXPECT_EQ(0, s.GetCount());
}

TEST(Spline, DefaultTimesAndClamping) {
    NextSpline s;
    ASSERT_EQ(0, s.Build(5, nullptr));
    EXPECT_EQ(0.0f, s.GetFirstTime());
    EXPECT_EQ(1.0f, s.GetLastTime());
    // Default times spread the keys evenly over 0 to 1: key k of n lies at k / (n - 1), here 1 /
    // 4.
    EXPECT_EQ(0.25f, s.GetTime(1));
    const float values[] = {3, -1, 4, 1, 5};
    for (float v : values) s.PushBack(v);
    EXPECT_EQ(3.0f, s.Evaluate(-1.0f));
    EXPECT_EQ(5.0f, s.Evaluate(2.0f));
    for (int k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(values[k], s.Evaluate(s.GetTime(k))) << "through key " << k;
}

TEST(Spline, FillIsFlat) {
    NextSpline s;
    const float times[] = {0.0f, 0.1f, 0.7f, 1.3f, 4.0f};
    ASSERT_EQ(0, s.Build(5, times));
    // Makes the values uneven first, so Fill has to replace a real curve and not just set an
    // untouched one.
    s.PushBack(9.0f);
    s.Fill(2.5f);
    for (float t = -1.0f; t <= 5.0f; t += 0.05f) EXPECT_EQ(2.5f, s.Evaluate(t)) << t;
}

TEST(Spline, KnownCurve) {
    NextSpline s;
    const float times[] = {0.0f, 0.5f, 1.0f};
    ASSERT_EQ(0, s.Build(3, times));
    // Two pushes into three keys leave one of the zeros from the fresh build at the front.
    s.PushBack(1.0f);
    s.PushBack(0.0f);  // values 0, 1, 0
    EXPECT_EQ(1.0f, s.GetValue(1));
    EXPECT_EQ(1.0f, s.Evaluate(0.5f));
    // The second derivative at the middle key is -12. A quarter of the way along, the curve is 3 *
    // 0.25 - 12 * 0.25^3 / 3 = 0.75 - 0.0625 = 0.6875. These numbers are exact in binary, so
    // equality can be asked for.
    EXPECT_EQ(0.6875f, s.Evaluate(0.25f));
    EXPECT_EQ(0.6875f, s.Evaluate(0.75f));
}

// Textbook natural cubic spline in double precision (second derivatives M
// from the tridiagonal system, M = 0 at both ends).
double ReferenceSpline(const std::vector<double>& t, const std::vector<double>& y, double x) {
    // Needs at least two strictly increasing times: n - 2 would wrap below that, and the gaps h
    // are divisors.
    const size_t n = t.size();
    std::vector<double> h(n - 1), diag(n, 1.0), rhs(n, 0.0), m(n, 0.0);
    for (size_t i = 0; i + 1 < n; ++i) h[i] = t[i + 1] - t[i];
    for (size_t i = 1; i + 1 < n; ++i) {
        diag[i] = 2 * (h[i - 1] + h[i]);
        rhs[i] = 6 * ((y[i + 1] - y[i]) / h[i] - (y[i] - y[i - 1]) / h[i - 1]);
    }
    // Forward elimination starts at row 2, because row 1 is coupled on its left only to the first
    // second derivative, which is 0.
    for (size_t i = 2; i + 1 < n; ++i) {
        const double f = h[i - 1] / diag[i - 1];
        diag[i] -= f * h[i - 1];
        rhs[i] -= f * rhs[i - 1];
    }
    // Runs backwards since m[i] needs m[i + 1], and stops at 1, so the unsigned index does not
    // wrap.
    for (size_t i = n - 2; i >= 1; --i) m[i] = (rhs[i] - h[i] * m[i + 1]) / diag[i];
    size_t i = 0;
    while (i + 2 < n && x > t[i + 1]) ++i;
    const double a = t[i + 1] - x, b = x - t[i], hi = h[i];
    // At x = t[i], b is 0 and a equals hi. The two m[i] terms cancel and y[i] remains, so the
    // curve passes through its keys.
    return m[i] * a * a * a / (6 * hi) + m[i + 1] * b * b * b / (6 * hi) + (y[i] / hi - m[i] * hi / 6) * a +
           (y[i + 1] / hi - m[i + 1] * hi / 6) * b;
}

TEST(Spline, MatchesTheNaturalSpline) {
    const std::vector<double> times = {0.0, 1.0, 2.5, 3.0, 5.0, 6.0};
    const std::vector<double> values = {2.0, -1.0, 0.5, 3.0, 1.0, -2.0};
    std::vector<float> ft(times.begin(), times.end());
    NextSpline s;
    ASSERT_EQ(0, s.Build(6, ft.data()));
    for (double v : values) s.PushBack(static_cast<float>(v));
    // 0.125 is exact in binary, so the walk lands on every key time and on both ends without
    // drift.
    for (double x = 0.0; x <= 6.0; x += 0.125)
        EXPECT_NEAR(ReferenceSpline(times, values, x), s.Evaluate(static_cast<float>(x)), 1e-4) << "t " << x;
}

TEST(Spline, KeyTimeFallsOnTheIntervalEndingThere) {
    NextSpline s;
    const float times[] = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
    ASSERT_EQ(0, s.Build(7, times));
    // No interval ends at the first key, so its time falls into interval 0.
    EXPECT_EQ(0, s.FindInterval(0.0f));
    for (int k = 1; k < 7; ++k) EXPECT_EQ(k - 1, s.FindInterval(times[k])) << "key " << k;
    EXPECT_EQ(2, s.FindInterval(2.5f));
}

TEST(Spline, PushesShiftValues) {
    NextSpline s;
    ASSERT_EQ(0, s.Build(3, nullptr));
    s.PushBack(1.0f);
    s.PushBack(2.0f);
    s.PushBack(3.0f);
    EXPECT_EQ(1.0f, s.GetValue(0));
    EXPECT_EQ(3.0f, s.GetValue(2));
    // A push at the front moves the values one key back and drops the last one, 3.
    s.PushFront(7.0f);
    EXPECT_EQ(7.0f, s.GetValue(0));
    EXPECT_EQ(1.0f, s.GetValue(1));
    EXPECT_EQ(2.0f, s.GetValue(2));
    EXPECT_EQ(7.0f, s.Evaluate(0.0f));
    EXPECT_EQ(2.0f, s.Evaluate(1.0f));
}

TEST(Spline, MovedFromIsEmpty) {
    NextSpline a;
    ASSERT_EQ(0, a.Build(3, nullptr));
    a.Fill(4.0f);
    NextSpline b(std::move(a));
    EXPECT_EQ(4.0f, b.Evaluate(0.3f));
    EXPECT_FALSE(a.IsBuilt());
    EXPECT_EQ(0.0f, a.Evaluate(0.3f));
}

}  // namespace
