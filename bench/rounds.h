// Side-by-side timing on a noisy machine: the compared operations run in alternating rounds, so a
// slow stretch of the machine falls on all of them alike, and each figure is the median of the
// per-round values with their spread.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bench_rounds {

// One operation: `prepare` runs before every repetition and is not timed (it may be empty);
// `run` is timed and returns false when the operation failed.
struct operation {
    std::function<void()> prepare;
    std::function<bool()> run;
};

// Seconds per repetition of each operation in each round: result[round][operation]. Every
// operation repeats often enough to take about `seconds_per_measurement` in a round. The order
// of the operations turns from round to round. Throws when an operation fails.
std::vector<std::vector<double>> alternate(const std::vector<operation>& operations, int rounds,
                                           double seconds_per_measurement);

struct summary {
    double median;
    double low;
    double high;
};

summary summarise(std::vector<double> values);

// "1.02 (0.98–1.07)" with the given number of decimals.
std::string format(const summary& values, int decimals);

}  // namespace bench_rounds
