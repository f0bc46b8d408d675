// The offer of a rescued text when a program that has rescue files is opened, in the editor
// or before the simulator loads it, and the copy kept when the student leaves unsaved text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "editor/text_buffer.h"
#include "platform/system/rescue.h"

namespace editor {

// The rescue to offer for the program `base` whose source is `sourceFile`: the newest of its
// rescues (beside the source or in the state folder) that is newer than the source, whose
// offer was never answered and that this session did not write itself. `count` is how many
// such rescues there are.
std::optional<platform::RescueFile> RescueToOffer(const std::string& base, const std::string& sourceFile,
                                                  size_t* count = nullptr);

// When there is a rescue to offer, says so in a box and asks whether to load it; the answer
// is recorded either way, and a declined rescue stays where it is. On yes, the rescued text,
// marked as unsaved changes (the source stays as it is until the user saves). Nothing when
// there is none, on no, or when it cannot be read (its box has been shown).
std::optional<TextBuffer> AskToLoadRescue(const std::string& base, const std::string& sourceFile);

// The editor's offer as it opens: on yes the rescued text replaces the editor's and the
// window shows it from the top. True when the text was replaced.
bool OfferRescue(Editor& e, const std::string& base, const std::string& sourceFile);

// Keeps the text as a numbered rescue, as a hang-up does (beside the source, else in the state
// folder), and remembers it so that this session does not offer it back. True when written.
bool KeepUnsavedCopy(const std::vector<std::string>& lines);
// The same in the state folder only.
bool KeepCopyInStateFolder(const std::vector<std::string>& lines);

// The name as shown in a box: printable 7-bit characters, any other byte as "?".
std::string ShownName(const std::string& name);

}  // namespace editor
