// The wholesale release of dynamic memory: on every pass of the main loop, around the editor
// and on the way out of a fatal error.
#pragma once

namespace program {

// Whoever holds tables registers the function that gives them up, with the record it works
// on, and takes it back before that record goes.
using ReleaseFunction = void (*)(void* owner);
void RegisterRelease(ReleaseFunction release, void* owner);
void UnregisterRelease(void* owner);
void ReleaseAllDynamicMemory();

}  // namespace program
