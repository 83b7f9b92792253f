// Whole commands beside a floor command, each run in a fresh process, in alternating rounds (the
// order turning from round to round): the wall time and the peak resident set (getrusage of the
// child) of each, and per round each command's ratios to the floor. A command is one argument,
// split at blanks. Prints one line per command, Markdown cells: "s | MiB | floor s | floor MiB |
// time ratio | peak ratio", the ratios as medians with their spread.
//
//     command_rounds [--repeat N] [--milliseconds] ROUNDS FLOOR COMMAND...
//
// --repeat runs each command N times in a row in its turn of a round, its time their mean and its
// peak their largest: a command of a few milliseconds is otherwise lost in the noise of one run.
// --milliseconds prints the times in ms.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/rounds.h"

namespace {

struct measured {
    double seconds;
    double peak_mib;
};

std::vector<std::string> words(const std::string& command) {
    std::istringstream in(command);
    std::vector<std::string> out;
    for (std::string word; in >> word;) out.push_back(word);
    if (out.empty()) throw std::invalid_argument("an empty command");
    return out;
}

// The command's own exit status is its business (check exits with 4 on warnings, a dry run with 3
// when something would change); one that cannot start or is killed by a signal stops the rounds.
measured run(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("cannot fork");
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child)
        throw std::runtime_error("cannot wait for " + command[0]);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) >= 126)
        throw std::runtime_error(command[0] + " did not run to its end");
    return {elapsed.count(), usage.ru_maxrss / 1024.0};  // KiB on Linux
}

// Each command `repeat` times in a row: the mean time, the largest peak.
measured run_repeated(const std::vector<std::string>& command, int repeat) {
    measured total{0, 0};
    for (int i = 0; i < repeat; ++i) {
        const measured one = run(command);
        total.seconds += one.seconds;
        total.peak_mib = std::max(total.peak_mib, one.peak_mib);
    }
    total.seconds /= repeat;
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::vector<std::string> arguments(argv + 1, argv + argc);
        int repeat = 1;
        double time_scale = 1;
        const char* time_format = "%.2f";
        while (!arguments.empty() && arguments.front().rfind("--", 0) == 0) {
            if (arguments.front() == "--repeat" && arguments.size() > 1) {
                repeat = std::max(1, std::atoi(arguments[1].c_str()));
                arguments.erase(arguments.begin(), arguments.begin() + 2);
            } else if (arguments.front() == "--milliseconds") {
                time_scale = 1000;
                time_format = "%.1f";
                arguments.erase(arguments.begin());
            } else {
                throw std::invalid_argument("unknown option " + arguments.front());
            }
        }
        if (arguments.size() < 3)
            throw std::invalid_argument(
                "usage: command_rounds [--repeat N] [--milliseconds] ROUNDS FLOOR COMMAND...");
        const int rounds = std::max(1, std::atoi(arguments[0].c_str()));
        std::vector<std::vector<std::string>> commands;  // the floor first
        for (std::size_t i = 1; i < arguments.size(); ++i) commands.push_back(words(arguments[i]));
        for (const auto& command : commands) run(command);  // warms the page cache, and fails early

        std::vector<std::vector<measured>> results(static_cast<std::size_t>(rounds));
        for (int round = 0; round < rounds; ++round) {
            auto& row = results[static_cast<std::size_t>(round)];
            row.resize(commands.size());
            for (std::size_t k = 0; k < commands.size(); ++k) {
                const std::size_t index = (k + static_cast<std::size_t>(round)) % commands.size();
                row[index] = run_repeated(commands[index], repeat);
            }
        }
        const auto column = [&](auto value) {
            std::vector<double> values;
            for (const auto& row : results) values.push_back(value(row));
            return bench_rounds::summarise(values);
        };
        const auto time = [&](double seconds) {
            char cell[32];
            std::snprintf(cell, sizeof cell, time_format, seconds * time_scale);
            return std::string(cell);
        };
        const double floor_seconds = column([](const auto& row) { return row[0].seconds; }).median;
        const double floor_mib = column([](const auto& row) { return row[0].peak_mib; }).median;
        for (std::size_t k = 1; k < commands.size(); ++k) {
            const auto seconds = column([k](const auto& row) { return row[k].seconds; });
            const auto mib = column([k](const auto& row) { return row[k].peak_mib; });
            const auto time_ratio =
                column([k](const auto& row) { return row[k].seconds / row[0].seconds; });
            const auto peak_ratio =
                column([k](const auto& row) { return row[k].peak_mib / row[0].peak_mib; });
            std::printf("%s | %.0f | %s | %.0f | %s | %s\n", time(seconds.median).c_str(),
                        mib.median, time(floor_seconds).c_str(), floor_mib,
                        bench_rounds::format(time_ratio, 2).c_str(),
                        bench_rounds::format(peak_ratio, 2).c_str());
        }
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << "command_rounds: " << failure.what() << "\n";
        return 1;
    }
}
