#pragma once

// Two contestants timed back to back in each iteration, the order alternating,
// so that their ratio holds on a busy machine where a time alone would not.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace bench {

using Pass = std::function<void()>;

struct Contestant {
    std::string name;
    Pass run;
};

inline double timed(const Pass& pass)
{
    const auto start = std::chrono::steady_clock::now();
    pass();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Records `first`'s time as the iteration's, its ns per pixel, and the median of
// the per-iteration ratios first / second as the counter "x_<second's name>".
inline void timePair(benchmark::State& state, double pixels, const Contestant& first, const Contestant& second)
{
    std::vector<double> ratios;
    double firstSeconds = 0;
    bool firstLeads = true;
    for (auto _ : state) {
        double a = 0, b = 0;
        if (firstLeads) {
            a = timed(first.run);
            b = timed(second.run);
        } else {
            b = timed(second.run);
            a = timed(first.run);
        }
        firstLeads = !firstLeads;
        state.SetIterationTime(a);
        firstSeconds += a;
        ratios.push_back(a / b);
    }
    state.counters["ns_per_px"] = firstSeconds * 1e9 / double(state.iterations()) / pixels;
    state.counters["x_" + second.name] = median(ratios);
}

}  // namespace bench
