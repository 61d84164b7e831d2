// The kit's start-up: every unit's registrations (shape, resource and raster classes, the kit's
// cursors, the resource cache thread), made once, in this order. Every program's main calls it
// first (the application, the tests, the fuzz targets, the benchmarks): the kernel's registries
// cannot call it, since the kit's classes live above them, and a registry used before it reports
// a broken invariant. Units do not register from static initialisers: the static linker drops a
// unit that nothing references, and its classes would then be read as their base and saved back
// without their data.
#pragma once

namespace vistrel {

void StartKit();

}  // namespace vistrel
