// The registry of release functions, called all at once.
#include "program/releases.h"

#include <vector>

namespace program {
namespace {

struct Release {
  ReleaseFunction release;
  void* owner;
};
// Never destroyed: an owner that ends after the statics (a record held in a static of its
// own) still takes its release back.
std::vector<Release>& Releases() {
  static std::vector<Release>* const releases = new std::vector<Release>;
  return *releases;
}

}  // namespace

void RegisterRelease(ReleaseFunction release, void* owner) {
  for (const Release& r : Releases()) {
    if (r.release == release && r.owner == owner) return;
  }
  Releases().push_back({release, owner});
}

void UnregisterRelease(void* owner) {
  std::erase_if(Releases(), [owner](const Release& r) { return r.owner == owner; });
}

void ReleaseAllDynamicMemory() {
  for (const Release& r : Releases()) r.release(r.owner);
}

}  // namespace program
