// What the tools of a session were given and answered, kept as data: the
// runs of the tools in order, each with the tool's name, the values typed
// as the program holds them, the values it answered, and how the run
// ended. A replay writes it as results.json; on a terminal nothing reads
// it, and it keeps nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "services/json_text.h"

namespace qx {

// How a tool's run ended.
namespace run_outcome {
inline constexpr std::string_view kAnswered = "answered";        // it showed its answers
inline constexpr std::string_view kInterrupted = "interrupted";  // F1
inline constexpr std::string_view kScolded = "scolded";          // an impossible answer
inline constexpr std::string_view kError = "error";              // an error report ended the program
inline constexpr std::string_view kUnfinished = "unfinished";    // the keys ran out during it
}  // namespace run_outcome

class ResultLog {
 public:
  // From now on the runs are kept.
  void Keep() { keeping_ = true; }
  bool Keeping() const { return keeping_; }

  // A run of tool begins (a run still open is left unfinished).
  void BeginRun(std::string_view tool);
  // The values typed and answered in the run in progress; fields written
  // while nothing is kept, or no run is open, are dropped.
  JsonObject& Typed();
  JsonObject& Answered();
  void EndRun(std::string_view outcome);

  // The runs as a JSON array, a run still open ended with openOutcome.
  std::string RunsJson(std::string_view openOutcome) const;

 private:
  struct Run {
    std::string tool;
    JsonObject typed;
    JsonObject answered;
    std::string outcome;  // "" while open
  };
  Run* OpenRun();

  bool keeping_ = false;
  std::vector<Run> runs_;
  JsonObject ignored_ = JsonObject::Ignoring();
};

}  // namespace qx
