// The threaded engine's handlers of one operation for every cell. This file is compiled once
// per operation, with TARKINO_ROW_OP set to its code, so that the handlers compile in
// parallel.
#include "machine/threaded_handlers.h"

#ifndef TARKINO_ROW_OP
#error "TARKINO_ROW_OP names the operation whose handlers this file makes"
#endif

namespace machine::threaded {

static_assert(TARKINO_ROW_OP < kOperations.size());
template struct Rows<TARKINO_ROW_OP>;

}  // namespace machine::threaded
