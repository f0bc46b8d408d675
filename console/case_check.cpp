// The check box of V: the verdicts of every case, hidden ones without their names, and the key
// that loads the first failing case.
#include "console/case_check.h"

#include <string>
#include <vector>

#include "console/panels.h"
#include "console/time_travel.h"
#include "grading/case_runner.h"
#include "grading/program_check.h"
#include "machine/history.h"
#include "platform/model/console.h"
#include "toolkit/toolkit.h"

namespace console {
namespace {

// Lines of the box between its title and its key line.
constexpr int kMostBodyLines = toolkit::kMessageLineCount - 3;

std::string Indented(const std::string& text) { return " " + text + " "; }

// The box's lines after its title: `body`, cut to the box with a last line saying how many more.
void AddBody(const std::vector<std::string>& body, std::vector<std::string>& lines) {
  const size_t shown = body.size() <= kMostBodyLines ? body.size() : kMostBodyLines - 1;
  for (size_t i = 0; i < shown; ++i) lines.push_back(Indented(body[i]));
  if (shown < body.size()) lines.push_back(std::string(check_text::kMore) + std::to_string(body.size() - shown));
}

}  // namespace

void CheckWithCases(Simulator& s) {
  const grading::ProgramCheck check = grading::CheckProgram(s.programName);
  std::vector<std::string> body;
  bool loadable = false;
  size_t failing = 0;
  switch (check.outcome) {
    case grading::CheckOutcome::NoCases:
      body = {check_text::kNoCases, "  " + check.casesPath};
      break;
    case grading::CheckOutcome::CasesProblem:
      body.emplace_back(check_text::kCasesProblems);
      for (const grading::CasesProblem& p : check.problems) {
        body.push_back((p.line ? std::string(check_text::kLineLead) + std::to_string(p.line) + ": " : std::string()) +
                       p.message);
      }
      break;
    case grading::CheckOutcome::NoSource:
      body = {std::string(check_text::kNoSource) + check.sourcePath + ": " + check.detail};
      break;
    case grading::CheckOutcome::SourceErrors:
      body = {check_text::kSourceErrors};
      break;
    case grading::CheckOutcome::Checked:
      body = grading::StudentLines(check.set, check.results);
      failing = grading::FirstVisibleFailing(check.set, check.results);
      loadable = failing < check.set.cases.size();
      break;
  }
  const toolkit::ScreenSnapshot saved = toolkit::SaveScreen();
  std::vector<std::string> lines{std::string(check_text::kTitle) + check.casesPath + " "};
  AddBody(body, lines);
  lines.emplace_back(loadable ? check_text::kLoadOrLeave : check_text::kLeave);
  toolkit::ShowCentredBox(1, 80, 1, 24, lines);
  const uint8_t key = toolkit::ReadKeyAmong(loadable ? "\r\x1b" : "\x1b");
  saved.Restore();
  if (key != platform::kKeyEnter || !loadable) return;
  std::string missing;
  if (!grading::StartCase(check.set.cases[failing], check.program, s.machine, missing)) return;
  // A fresh run of the case: its HALT is told again, and the way back starts at the case's
  // start as at a load.
  s.HaltNoticeShown = false;
  machine::ResetHistory(s.history, s.machine);
  s.panels.changes = Changes{};
  s.panels.ExecutionTop = s.machine.CP;
  DrawExecutionPanel(s.machine, s.program, s.panels.ExecutionTop, s.panels.changes);
  DrawMemoryPanel(s.machine, s.panels);
  DrawRegisterLine(s);
}

}  // namespace console
