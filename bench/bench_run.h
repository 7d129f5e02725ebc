#pragma once

// Small pieces the side-by-side benchmarks share: the machine load printed beside their figures, the
// median of a phase's rounds, a positive whole number from the command line, the options and the
// failures of their main routine, and the folder they work in.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>

namespace qorvan::bench {

inline void PrintLoad() {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3)
    std::printf("machine load (1, 5, 15 min): %.2f %.2f %.2f\n", load[0], load[1], load[2]);
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// True with `value` set when `text` is a whole number above 0 and nothing else.
// The table of the remote benchmarks: per row the medians of the local side, the remote side and,
// when it ran, PostgreSQL (third), and the remote side's ratios to the others.
inline void PrintRemoteTableHeader(const char* measure) {
  std::printf("%-22s %7s %12s %12s %12s %13s %13s %8s\n", measure, "clients", "local", "remote", "PostgreSQL",
              "remote/local", "remote/PgSQL", "results");
}

inline void PrintRemoteTableRow(const char* name, int clients, const std::vector<std::vector<double>>& rates,
                                const char* results) {
  const double local = Median(rates[0]), remote = Median(rates[1]);
  char postgres[16] = "-", postgresRatio[16] = "-";
  if (rates.size() > 2) {
    const double peer = Median(rates[2]);
    std::snprintf(postgres, sizeof postgres, "%.0f", peer);
    std::snprintf(postgresRatio, sizeof postgresRatio, "%.2fx", remote / peer);
  }
  std::printf("%-22s %7d %12.0f %12.0f %12s %12.2fx %13s %8s\n", name, clients, local, remote, postgres,
              remote / local, postgresRatio, results);
}

inline bool ParsePositive(const char* text, int32_t& value) {
  const char* end = text + std::strlen(text);
  const auto [ptr, error] = std::from_chars(text, end, value);
  return error == std::errc() && ptr == end && value > 0;
}

// One "--name N" option of a benchmark and the count it sets.
struct TCountOption {
  const char* Name;
  int32_t* Value;
};

// Reads a benchmark's "--name value" pairs: each of `counts` takes a whole number above 0, "--dir" a
// folder. False for an unknown name, a missing value or a bad number.
inline bool ParseBenchOptions(int argc, char** argv, const std::vector<TCountOption>& counts,
                              std::string& folder) {
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 >= argc)
      return false;
    if (std::strcmp(argv[i], "--dir") == 0) {
      folder = argv[i + 1];
      continue;
    }
    const auto option = std::find_if(counts.begin(), counts.end(), [&](const TCountOption& count) {
      return std::strcmp(argv[i], count.Name) == 0;
    });
    if (option == counts.end() || !ParsePositive(argv[i + 1], *option->Value))
      return false;
  }
  return true;
}

// A benchmark's main routine: its options read by ParseBenchOptions (else `usage` and failure), then
// `run`, whose exception is printed after the benchmark's name as a failure.
inline int BenchMain(int argc, char** argv, const char* name, const char* usage,
                     const std::vector<TCountOption>& counts, std::string& folder,
                     const std::function<int()>& run) {
  if (!ParseBenchOptions(argc, argv, counts, folder)) {
    std::cerr << "usage: " << name << " " << usage << "\n";
    return EXIT_FAILURE;
  }
  try {
    return run();
  } catch (const std::exception& error) {
    std::cerr << name << ": " << error.what() << std::endl;
    return EXIT_FAILURE;
  }
}

// The folder a benchmark works in, ending in '/': the one given, or a new temporary folder named after
// the benchmark, removed with everything in it when the object goes.
class TBenchFolder {
public:
  TBenchFolder(std::string given, const char* name) : FPath(std::move(given)) {
    if (FPath.empty()) {
      std::string pattern =
          (std::filesystem::temp_directory_path() / (std::string(name) + ".XXXXXX")).string();
      if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("no temporary folder");
      FPath = pattern;
      FTemporary = true;
    }
    if (FPath.back() != '/')
      FPath += '/';
  }
  ~TBenchFolder() {
    std::error_code error;
    if (FTemporary)
      std::filesystem::remove_all(FPath, error);
  }
  TBenchFolder(const TBenchFolder&) = delete;
  TBenchFolder& operator=(const TBenchFolder&) = delete;
  const std::string& Path() const { return FPath; }

private:
  std::string FPath;
  bool FTemporary = false;
};

} // namespace qorvan::bench
