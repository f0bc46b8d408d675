// Texts from outside as each output of the tools takes them; the rules live in grading/.
#pragma once

#include "grading/text_safety.h"

namespace tools {

using grading::CsvField;
using grading::CsvFieldText;
using grading::CsvQuoted;
using grading::Echoed;
using grading::IsUtf8;
using grading::JsonString;
using grading::ValidUtf8;

}  // namespace tools
