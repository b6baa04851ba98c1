// Command-line helpers shared by the developer tools: one line naming the problem, the usage,
// and exit code 2.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tools {

[[noreturn]] inline void usage(const char* tool, const char* usage_line, const char* problem) {
  std::fprintf(stderr, "%s: %s\nusage: %s %s\n", tool, problem, tool, usage_line);
  std::exit(2);
}

// A whole decimal number within [low, high], or the usage with `what` as the problem.
inline long number(const std::string& text, long low, long high, const char* tool,
                   const char* usage_line, const char* what) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < low || value > high)
    usage(tool, usage_line, what);
  return value;
}

}  // namespace tools
