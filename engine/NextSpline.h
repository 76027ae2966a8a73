// Natural cubic spline of one float channel over float key times. Every change
// of the key values re-solves at once, so evaluation is a search and a cubic.
#pragma once

#include <cstdint>
#include <memory>

class NextSpline {
public:
    NextSpline() = default;
    NextSpline(NextSpline&& other) noexcept;
    NextSpline& operator=(NextSpline&& other) noexcept;
    NextSpline(const NextSpline&) = delete;
    NextSpline& operator=(const NextSpline&) = delete;

    // n keys at the given times (strictly increasing and finite), or evenly
    // over 0..1 when times is null; all values 0. Returns 0, or -1 with the
    // spline left empty (n < 3, bad times, no memory).
    int Build(int32_t n, const float* times);
    void Release();

    // These do nothing on an empty spline.
    void Fill(float v);
    void PushFront(float v);  // values move toward the end; the last drops off
    void PushBack(float v);   // values move toward the front; the first drops off

    // Clamped to the key range; 0 on an empty spline.
    float Evaluate(float t) const;
    // Start key of the interval that t falls in (t at key k >= 1 lies on the
    // interval ending at k); 0 on an empty spline.
    int32_t FindInterval(float t) const;

    bool IsBuilt() const { return n_ != 0; }
    int32_t GetCount() const { return n_; }
    float GetFirstTime() const { return first_; }
    float GetLastTime() const { return last_; }
    float GetTime(int32_t i) const { return (i >= 0 && i < n_) ? t_[i] : 0.0f; }
    float GetValue(int32_t i) const { return (i >= 0 && i < n_) ? y_[i] : 0.0f; }

private:
    void Solve();
    void Clear();

    float first_ = 0.0f;
    float last_ = 0.0f;
    int32_t n_ = 0;
    std::unique_ptr<float[]> buffer_;  // 5 x n floats: t, y, z, h, work
    float* t_ = nullptr;
    float* y_ = nullptr;
    float* z_ = nullptr;  // second derivative / 6
    float* h_ = nullptr;
    float* w_ = nullptr;  // slopes, then the eliminated diagonal
};
