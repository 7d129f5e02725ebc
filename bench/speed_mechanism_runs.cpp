/*
 * Measures what each speed mechanism is worth by running a benchmark program as a child process
 * with mechanisms switched off through environment variables. CompareSpeedMechanisms takes the
 * configurations in turn, and RunOnce starts the program, reads its result line from the captured
 * output and its display list from a dump file. Each result must equal the first one in rows,
 * totals, pages and display list, or the comparison stops. The times are then set against those of
 * the same round with every mechanism on. ReportRunLine and ReadReportRunLine are the two ends of
 * the one-line text format that carries a result between the processes.
 */
#include "bench/speed_mechanism_runs.h"

#include "engine/runtime/speed_switches.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace quendor::bench {

namespace {

// The writer and the reader of the result line both use this prefix, which lets the reader pick
// that line out of other output.
constexpr std::string_view kRunLinePrefix = "report run: ";

// One way to run the benchmark: every mechanism on (no variable), one off, or all off.
struct TConfiguration {
  std::string Name;
  std::string Variable; // empty: every mechanism on
};

// The entry with every mechanism on must stay first: CompareSpeedMechanisms uses index 0 for the
// untimed run and as the base of every ratio. The last entry sets the single variable that stands
// for all mechanisms.
std::vector<TConfiguration> Configurations() {
  std::vector<TConfiguration> configurations{{"every mechanism on", ""}};
  for (const qorvan::TSpeedMechanismSwitch& mechanism : qorvan::SpeedMechanismSwitches())
    configurations.push_back({mechanism.Name, mechanism.Variable});
  configurations.push_back({"all of them", qorvan::kAllSpeedMechanismsOff});
  return configurations;
}

// Tells whether a NAME=value environment entry sets one of the switches. The '=' must follow the
// name directly, so a switch called FAST matches "FAST=1" but not "FASTER=1"; the size check comes
// first so that the index stays inside the entry.
bool IsSwitchVariable(std::string_view entry) {
  const auto named = [entry](std::string_view variable) {
    return entry.size() > variable.size() && entry.substr(0, variable.size()) == variable &&
           entry[variable.size()] == '=';
  };
  if (named(qorvan::kAllSpeedMechanismsOff))
    return true;
  for (const qorvan::TSpeedMechanismSwitch& mechanism : qorvan::SpeedMechanismSwitches())
    if (named(mechanism.Variable))
      return true;
  return false;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Runs the program once with this process's environment, less every switch, plus `variable`=1;
// its output goes to `outPath`. The run's result, or std::runtime_error with what went wrong.
TReportRunResult RunOnce(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& variable, const std::string& outPath,
                         const std::string& dumpPath) {
  // The strings in args and variables own the text that argv and envp point to, so both vectors
  // are filled completely before any pointer is taken; a later push_back could move the strings.
  std::vector<std::string> args{program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  args.push_back("--dump");
  args.push_back(dumpPath);
  std::vector<char*> argv;
  for (std::string& argument : args)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables;
  // Switches set in the caller's own environment are dropped, otherwise they would also be off in
  // the run meant to have every mechanism on.
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (!IsSwitchVariable(*entry))
      variables.emplace_back(*entry);
  if (!variable.empty())
    variables.push_back(variable + "=1");
  std::vector<char*> envp;
  for (std::string& entry : variables)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // Only stdout is captured; stderr stays that of this process, so its text is not part of the
  // error messages below.
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  if (error != 0)
    throw std::runtime_error("cannot start " + program);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  const std::string output = ReadWhole(outPath);
  // The number in the message is the raw wait status, not the exit code: on Linux an exit code of
  // 1 shows as 256.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("the run failed (status " + std::to_string(status) + "), its output:\n" +
                             output);
  TReportRunResult result;
  std::istringstream lines(output);
  bool found = false;
  // Once a line has been read, the short circuit skips the parser, so the first valid result line
  // counts.
  for (std::string line; std::getline(lines, line);)
    found = found || ReadReportRunLine(line, result);
  if (!found)
    throw std::runtime_error("the run printed no result, its output:\n" + output);
  // This has to follow the parsing, because ReadReportRunLine replaces the whole result.
  result.DisplayList = ReadWhole(dumpPath);
  return result;
}

// What differs between two runs that must agree, or empty.
std::string Difference(const TReportRunResult& expected, const TReportRunResult& got) {
  // The times are left out, since they are expected to vary. The first difference found is the one
  // reported.
  if (got.Rows != expected.Rows)
    return "rows " + std::to_string(got.Rows) + " instead of " + std::to_string(expected.Rows);
  if (got.Totals != expected.Totals)
    return "totals " + got.Totals + " instead of " + expected.Totals;
  if (got.Pages != expected.Pages)
    return "pages " + std::to_string(got.Pages) + " instead of " + std::to_string(expected.Pages);
  if (got.DisplayList != expected.DisplayList)
    return "display-list bytes differ (" + std::to_string(got.DisplayList.size()) + " bytes instead of " +
           std::to_string(expected.DisplayList.size()) + ")";
  return {};
}

// Takes a copy because it sorts. The list must not be empty. For 1.1, 1.6, 1.2, 1.3 the sorted
// middle pair is 1.2 and 1.3, giving 1.25.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t half = values.size() / 2;
  return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// "1.23-1.45" (or one figure when the runs agree to the hundredth).
std::string Range(const std::vector<double>& values) {
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  char text[48];
  if (*high - *low < 0.005)
    std::snprintf(text, sizeof text, "%.2f", *low);
  else
    std::snprintf(text, sizeof text, "%.2f-%.2f", *low, *high);
  return text;
}

} // namespace

// Totals goes last and is appended outside the fixed buffer, so its length is not limited by it.
// It must be one non-empty word, because the reader stops at white space. The display list is not
// in the line.
std::string ReportRunLine(const TReportRunResult& result) {
  char line[256];
  std::snprintf(line, sizeof line, "%.*s%.6f %.6f %d %zu ", static_cast<int>(kRunLinePrefix.size()),
                kRunLinePrefix.data(), result.Seconds, result.ProcessorSeconds, result.Rows, result.Pages);
  return line + result.Totals;
}

// Parses into a local value first, so the caller's result is unchanged when the prefix is missing
// or any of the five fields cannot be read.
bool ReadReportRunLine(const std::string& line, TReportRunResult& result) {
  if (line.compare(0, kRunLinePrefix.size(), kRunLinePrefix) != 0)
    return false;
  std::istringstream fields(line.substr(kRunLinePrefix.size()));
  TReportRunResult read;
  if (!(fields >> read.Seconds >> read.ProcessorSeconds >> read.Rows >> read.Pages >> read.Totals))
    return false;
  result = std::move(read);
  return true;
}

// Returns 0 after printing the table, or 1 at the first run that fails or differs. Progress and
// errors go to stderr, the table to stdout. rounds must be at least 1, because Median and Range
// need a value.
int CompareSpeedMechanisms(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& folder, int rounds) {
  const std::vector<TConfiguration> configurations = Configurations();
  // Per configuration, the seconds and processor seconds of each round.
  std::vector<std::vector<double>> seconds(configurations.size()), processor(configurations.size());
  TReportRunResult reference;
  bool haveReference = false;
  const std::string outPath = folder + "/run.out", dumpPath = folder + "/display-list.txt";
  // Round 0 is a first run with every mechanism on, checked but not timed: it finds the folder's files
  // cold. Each timed round starts one configuration further on, so that none always runs first or
  // always follows the same one.
  for (int round = 0; round <= rounds; ++round) {
    for (size_t step = 0; step < (round == 0 ? 1 : configurations.size()); ++step) {
      // With four configurations, round 1 runs 0 1 2 3 and round 2 runs 1 2 3 0: in round 2, step
      // 3 gives (3 + 2 - 1) % 4 = 0.
      const size_t c = round == 0 ? 0 : (step + static_cast<size_t>(round) - 1) % configurations.size();
      const TConfiguration& configuration = configurations[c];
      const std::string label = configuration.Variable.empty()
                                    ? configuration.Name
                                    : configuration.Name + " off (" + configuration.Variable + ")";
      TReportRunResult result;
      try {
        result = RunOnce(program, arguments, configuration.Variable, outPath, dumpPath);
      } catch (const std::exception& error) {
        std::fprintf(stderr, "MECHANISM RUN FAILED: round %d, %s: %s\n", round, label.c_str(), error.what());
        return 1;
      }
      // The reference comes from round 0, so even the first timed run is checked against it.
      if (!haveReference) {
        reference = result;
        haveReference = true;
      } else if (const std::string difference = Difference(reference, result); !difference.empty()) {
        std::fprintf(stderr, "MECHANISM RUN DIFFERS: round %d, %s: %s\n", round, label.c_str(),
                     difference.c_str());
        return 1;
      }
      std::fprintf(stderr, "round %d, %s: %.2f s (processor %.2f s)\n", round, label.c_str(), result.Seconds,
                   result.ProcessorSeconds);
      if (round == 0)
        continue;
      // Each configuration runs once per timed round, so index r holds round r + 1 in every list,
      // whatever the order within the round.
      seconds[c].push_back(result.Seconds);
      processor[c].push_back(result.ProcessorSeconds);
    }
  }

  std::printf("every run: %d rows, %zu pages, totals %s, %zu display-list bytes, all equal\n", reference.Rows,
              reference.Pages, reference.Totals.c_str(), reference.DisplayList.size());
  std::printf(
      "%d rounds after an untimed first run, each every run below in turn; times from the query to the "
      "last page, seconds\n",
      rounds);
  std::printf("%-20s %-29s %-11s %-11s %-18s %s\n", "mechanism off", "variable", "time on", "time off",
              "off/on (range)", "processor off/on (range)");
  for (size_t c = 1; c < configurations.size(); ++c) {
    std::vector<double> ratios, processorRatios;
    for (int round = 0; round < rounds; ++round) {
      // Both times come from the same round, so slow drift of the machine largely cancels out.
      // Above 1 means the mechanism saves time: 1.5 s off against 1.2 s on gives 1.25.
      ratios.push_back(seconds[c][round] / seconds[0][round]);
      processorRatios.push_back(processor[c][round] / processor[0][round]);
    }
    char ratio[48], processorRatio[48];
    std::snprintf(ratio, sizeof ratio, "%.2f (%s)", Median(ratios), Range(ratios).c_str());
    std::snprintf(processorRatio, sizeof processorRatio, "%.2f (%s)", Median(processorRatios),
                  Range(processorRatios).c_str());
    // The time columns show the range over all rounds, while the ratio columns show the median of
    // the per-round ratios with their range, so a ratio cannot be recomputed from the times
    // printed beside it.
    std::printf("%-20s %-29s %-11s %-11s %-18s %s\n", configurations[c].Name.c_str(),
                configurations[c].Variable.c_str(), Range(seconds[0]).c_str(), Range(seconds[c]).c_str(),
                ratio, processorRatio);
  }
  return 0;
}

} // namespace quendor::bench
