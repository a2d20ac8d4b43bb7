// The GDI objects this process holds, counted so that a leak shows under
// Wine as on Windows (docs/soak.md).
#pragma once

// GetGuiResources where it answers; Wine says 0 to it, and there a live GDI
// object sits in a slot of the process's own handle table, and a handle made
// of just the slot number finds it.
int GdiObjects();
