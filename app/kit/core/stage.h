#pragma once
// The common face of every module's session on its page.
namespace sorvel::kit {

// The stage a module page shows. Every session maps its own phase onto one
// of these; the order of the cases is fixed.
enum class StagePhase { idle, failed, busy, results, done };

// Which way the module pages last moved: -1 backwards, +1 forwards (1 at
// creation). The app model writes it at every module change; the page
// transition reads it when the change happens. Shared, not observed.
struct StepDirection {
  double value = 1.0;
};

}  // namespace sorvel::kit
