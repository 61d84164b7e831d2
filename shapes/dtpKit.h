// The kit's start-up: every unit's registrations (shape, resource and raster classes, the kit's
// cursors, the resource cache thread), made once, in this order. The registries' look-ups call it
// themselves, so a program that never calls it still finds every class. Units do not register
// from static initialisers: the static linker drops a unit that nothing references, and its
// classes would then be read as their base and saved back without their data.
#pragma once

namespace vistrel {

void StartKit();

// The document unit's start-up (docengine/document): installs the kit's screen cursors, registers
// the resource class and starts the resource cache thread. StartKit calls it last.
void InitializeDocumentUnit();

}  // namespace vistrel
