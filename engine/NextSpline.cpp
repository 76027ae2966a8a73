/*
 * Interpolates a float channel smoothly through its keys. Build lays out five arrays in one
 * allocation and sets the key times; Fill, PushFront and PushBack change the values and call
 * Solve, which recomputes the curvature terms that Evaluate combines with the interval found by
 * FindInterval. A spline is either empty, with a count of 0 and null pointers, or fully built with
 * at least three keys.
 */
#include "engine/NextSpline.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

NextSpline::NextSpline(NextSpline&& other) noexcept { *this = std::move(other); }

// The raw pointers can be copied as they are because the heap block itself does not move; clearing
// the source then drops its pointers into it.
NextSpline& NextSpline::operator=(NextSpline&& other) noexcept {
    if (this != &other) {
        first_ = other.first_;
        last_ = other.last_;
        n_ = other.n_;
        buffer_ = std::move(other.buffer_);
        t_ = other.t_;
        y_ = other.y_;
        z_ = other.z_;
        h_ = other.h_;
        w_ = other.w_;
        other.Clear();
    }
    return *this;
}

void NextSpline::Clear() {
    buffer_.reset();
    first_ = last_ = 0.0f;
    n_ = 0;
    t_ = y_ = z_ = h_ = w_ = nullptr;
}

void NextSpline::Release() { Clear(); }

int NextSpline::Build(int32_t n, const float* times) {
    Clear();
    // Solve reads keys 0 to 2 without checking, hence the minimum of three. The upper limit keeps
    // five times n within int32_t.
    if (n <= 2 || n > std::numeric_limits<int32_t>::max() / 5) return -1;
    if (times) {
        // Equal or falling times would give zero-length intervals.
        for (int32_t i = 0; i < n; ++i)
            if (!std::isfinite(times[i]) || (i > 0 && !(times[i] > times[i - 1]))) return -1;
    }
    const size_t count = static_cast<size_t>(n) * 5;
    std::unique_ptr<float[]> buffer(new (std::nothrow) float[count]);
    if (!buffer) return -1;
    std::memset(buffer.get(), 0, count * sizeof(float));

    buffer_ = std::move(buffer);
    t_ = buffer_.get();
    y_ = t_ + n;
    z_ = y_ + n;
    h_ = z_ + n;
    w_ = h_ + n;
    if (times) {
        std::memcpy(t_, times, static_cast<size_t>(n) * sizeof(float));
    } else {
        for (int32_t i = 0; i < n; ++i) t_[i] = static_cast<float>(i) / static_cast<float>(n - 1);
    }
    first_ = t_[0];
    last_ = t_[n - 1];
    n_ = n;
    Solve();
    return 0;
}

void NextSpline::Fill(float v) {
    if (!n_) return;
    for (int32_t i = 0; i < n_; ++i) y_[i] = v;
    Solve();
}

void NextSpline::PushFront(float v) {
    if (!n_) return;
    std::memmove(y_ + 1, y_, static_cast<size_t>(n_ - 1) * sizeof(float));
    y_[0] = v;
    Solve();
}

void NextSpline::PushBack(float v) {
    if (!n_) return;
    std::memmove(y_, y_ + 1, static_cast<size_t>(n_ - 1) * sizeof(float));
    y_[n_ - 1] = v;
    Solve();
}

// Tridiagonal elimination for the natural spline. The right-hand sides are
// built in z and carry no factor 6, so z ends up as the second derivative / 6.
void NextSpline::Solve() {
    // w first holds the slopes, then row by row the eliminated diagonal, so slopePrev must save a
    // slope before its place is overwritten. Times 0, 1, 2 with values 0, 1, 0 give slopes 1 and
    // -1, z[1] = -2 and a diagonal of 4, so back substitution ends at z[1] = -0.5. The end values
    // stay 0.
    const int32_t n = n_;
    z_[0] = 0.0f;
    z_[n - 1] = 0.0f;
    for (int32_t i = 0; i <= n - 2; ++i) {
        h_[i] = t_[i + 1] - t_[i];
        w_[i] = (y_[i + 1] - y_[i]) / h_[i];
    }
    float slopePrev = w_[1];
    z_[1] = w_[1] - w_[0] - h_[0] * z_[0];
    w_[1] = 2.0f * (t_[2] - t_[0]);
    for (int32_t i = 2; i <= n - 2; ++i) {
        const float slope = w_[i];
        const float m = h_[i - 1] / w_[i - 1];
        z_[i] = (slope - slopePrev) - z_[i - 1] * m;
        w_[i] = 2.0f * (t_[i + 1] - t_[i - 1]) - h_[i - 1] * m;
        slopePrev = slope;
    }
    for (int32_t i = n - 2; i >= 1; --i) z_[i] = (z_[i] - h_[i] * z_[i + 1]) / w_[i];
}

// Finds the first key not before t and steps back one. Past the last key the search stops at n -
// 1, so the result is at most n - 2 and key i + 1 exists.
int32_t NextSpline::FindInterval(float t) const {
    if (!n_) return 0;
    int32_t lo = 0;
    int32_t hi = n_ - 1;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (t > t_[mid])
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo > 0 ? lo - 1 : 0;
}

float NextSpline::Evaluate(float t) const {
    if (!n_) return 0.0f;
    if (t < first_) t = first_;
    if (t > last_) t = last_;
    const int32_t i = FindInterval(t);
    const float d = t - t_[i];
    const float h = t_[i + 1] - t_[i];
    const float s = (y_[i + 1] - y_[i]) / h;
    return y_[i] + d * (s - (2.0f * z_[i] + z_[i + 1]) * h + d * (3.0f * z_[i] + d * (z_[i + 1] - z_[i]) / h));
}
