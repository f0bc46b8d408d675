// The cases file as tarkino-grade names it; the reader lives in grading/.
#pragma once

#include "grading/cases_file.h"
#include "tools/tool_support.h"

namespace tools {

using grading::Assignment;
using grading::Case;
using grading::CaseSet;
using grading::CasesProblem;
using grading::kDefaultSteps;
using grading::ReadCases;
using grading::Target;

}  // namespace tools
