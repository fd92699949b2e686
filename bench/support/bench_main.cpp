// Every benchmark's main: the machine's load (/proc/loadavg) goes into the report's
// context before the runs, beside each run as the counter "load1" (the one-minute load
// when that run finished), and once more to standard error at the end.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// "1.23 0.98 0.50 3/456 7890" without its line end; empty when it cannot be read.
std::string loadavg_text() {
  std::ifstream in("/proc/loadavg");
  std::string line;
  std::getline(in, line);
  return line;
}

double load1() { return std::strtod(loadavg_text().c_str(), nullptr); }

class LoadReporter final : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> noted = runs;
    const double load = load1();
    for (auto& run : noted) run.counters["load1"] = benchmark::Counter(load);
    ConsoleReporter::ReportRuns(noted);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Another display format (JSON, CSV) keeps the library's own reporter; the context still
  // carries the load.
  bool console = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg.starts_with("--benchmark_format=") && arg != "--benchmark_format=console") console = false;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("loadavg", loadavg_text());
  if (console) {
    LoadReporter reporter(::isatty(STDOUT_FILENO) != 0 ? benchmark::ConsoleReporter::OO_Color
                                                        : benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(&reporter);
  } else {
    benchmark::RunSpecifiedBenchmarks();
  }
  std::fprintf(stderr, "loadavg after: %s\n", loadavg_text().c_str());
  benchmark::Shutdown();
  return 0;
}
