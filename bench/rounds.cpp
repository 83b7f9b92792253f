#include "bench/rounds.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace bench_rounds {
namespace {

double seconds_of(const operation& op) {
    if (op.prepare) op.prepare();
    const auto start = std::chrono::steady_clock::now();
    const bool succeeded = op.run();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!succeeded) throw std::runtime_error("a benchmarked operation failed");
    return elapsed.count();
}

}  // namespace

std::vector<std::vector<double>> alternate(const std::vector<operation>& operations, int rounds,
                                           double seconds_per_measurement) {
    // One untimed run each warms caches and the heap, and tells how often to repeat it.
    std::vector<int> repetitions;
    for (const operation& op : operations) {
        const double once = std::max(seconds_of(op), 1e-7);
        repetitions.push_back(
            std::max(1, static_cast<int>(std::ceil(seconds_per_measurement / once))));
    }
    std::vector<std::vector<double>> result(static_cast<std::size_t>(rounds),
                                            std::vector<double>(operations.size()));
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < operations.size(); ++k) {
            const std::size_t index = (k + static_cast<std::size_t>(round)) % operations.size();
            double total = 0;
            for (int i = 0; i < repetitions[index]; ++i) total += seconds_of(operations[index]);
            result[static_cast<std::size_t>(round)][index] = total / repetitions[index];
        }
    }
    return result;
}

summary summarise(std::vector<double> values) {
    if (values.empty()) return {0, 0, 0};
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    const double median =
        values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return {median, values.front(), values.back()};
}

std::string format(const summary& values, int decimals) {
    char text[96];
    std::snprintf(text, sizeof text, "%.*f (%.*f–%.*f)", decimals, values.median, decimals,
                  values.low, decimals, values.high);
    return text;
}

}  // namespace bench_rounds
