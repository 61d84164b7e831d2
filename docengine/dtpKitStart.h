// The kernel's side of the kit's start-up (StartKit, shapes/dtpKit.h). The kernel's registries
// cannot start the kit themselves, since the kit's classes live above them: every program's main
// calls StartKit before anything else, and a registry used before that reports a broken invariant.
#pragma once

namespace vistrel {

// Called by StartKit before its first registration.
void NoteKitStarted();
bool KitStarted();

// The document unit's start-up (docengine/document): installs the kit's screen cursors, registers
// the resource class and starts the resource cache thread. StartKit calls it last.
void InitializeDocumentUnit();

}  // namespace vistrel
