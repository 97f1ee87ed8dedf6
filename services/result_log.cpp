/*
 * Keeps the runs in order; only the last can be open, marked by its empty outcome, and writes look
 * it up first.
 */
#include "services/result_log.h"

namespace qx {

ResultLog::Run* ResultLog::OpenRun() {
  if (!keeping_ || runs_.empty() || !runs_.back().outcome.empty()) return nullptr;
  return &runs_.back();
}

void ResultLog::BeginRun(std::string_view tool) {
  if (!keeping_) return;
  EndRun(run_outcome::kUnfinished);
  runs_.push_back({std::string(tool), {}, {}, ""});
}

// Fetch this reference anew after BeginRun, whose push_back may move the runs.
JsonObject& ResultLog::Typed() {
  Run* run = OpenRun();
  return run != nullptr ? run->typed : ignored_;
}

JsonObject& ResultLog::Answered() {
  Run* run = OpenRun();
  return run != nullptr ? run->answered : ignored_;
}

void ResultLog::EndRun(std::string_view outcome) {
  // The first non-empty outcome stands, since the run then no longer counts as open.
  if (Run* run = OpenRun()) run->outcome = outcome;
}

std::string ResultLog::RunsJson(std::string_view openOutcome) const {
  std::string json = "[";
  for (const Run& run : runs_) {
    // Length 1 is the bracket alone, so the first run gets no comma.
    if (json.size() > 1) json += ',';
    JsonObject()
        .Text("tool", run.tool)
        .Object("typed", run.typed)
        .Object("answered", run.answered)
        .Text("outcome", run.outcome.empty() ? openOutcome : std::string_view(run.outcome))
        .AppendTo(json);
  }
  json += ']';
  return json;
}

}  // namespace qx
