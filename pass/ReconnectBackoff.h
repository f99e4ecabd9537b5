#pragma once

#include <algorithm>

namespace engine {

// The wait before each attempt to reopen a device's lost link: firstMs, doubled after every failed
// attempt up to longestMs, and firstMs again once the link has brought data.
class ReconnectBackoff
{
public:
    static constexpr int kFirstMs = 1000;
    static constexpr int kLongestMs = 10000;

    explicit ReconnectBackoff(int firstMs = kFirstMs, int longestMs = kLongestMs) { set(firstMs, longestMs); }
    void set(int firstMs, int longestMs)
    {
        firstMs_ = std::max(firstMs, 0);
        longestMs_ = std::max(longestMs, firstMs_);
        nextMs_ = firstMs_;
    }
    // The wait before the next attempt.
    int next()
    {
        const int wait = nextMs_;
        nextMs_ = std::min(std::max(nextMs_, 1) * 2, longestMs_);
        return wait;
    }
    void reset() { nextMs_ = firstMs_; }

private:
    int firstMs_ = kFirstMs;
    int longestMs_ = kLongestMs;
    int nextMs_ = kFirstMs;
};

} // namespace engine
