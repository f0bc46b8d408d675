// The session's registration for the release of all memory, taken back when it ends.
#include "app/session.h"

#include "program/releases.h"

namespace app {
namespace {

void Release(void* owner) { ReleaseSession(*static_cast<Session*>(owner)); }

}  // namespace

Session::Session() { program::RegisterRelease(Release, this); }
Session::~Session() { program::UnregisterRelease(this); }

void ReleaseSession(Session& s) { program::ResetProgramFiles(s.program.files); }

}  // namespace app
