// The few things that differ between the host build and the Windows console
// build; the name conversions of names.h are the others.
#pragma once

// Standard output is a terminal that can take 24-bit colour escapes (the
// environment may still turn colour off). On Windows this also switches the
// console to take them.
bool StdoutIsColourTerminal();

// Standard output is a terminal (or console), where binary output is refused.
bool StdoutIsTerminal();
