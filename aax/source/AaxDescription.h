#pragma once

#include "TorvaleAaxHost.h"

#include <cstdint>

namespace torvale::aax
{
// Hands the host the plug-in's collection: one effect with its names, category, procedures, meters
// and one component per pair of stem formats the processor accepts. A temporary processor answers
// the questions and is gone before this returns.
TvAaxResult describePlugin (const TvAaxCollection& collection);

// The effect category named by the build's identity (a name such as "..._Dynamics", several joined
// with '|'), as category bits; 0 if a name is not known.
uint32_t categoryFromIdentity (const char* identityText);

// The two classes a host can create through the class factory, by procedure.
TvAaxClassId classIdForProcedure (uint32_t procedureId);
TvAaxProcedure procedureFor (uint32_t procedureId);
} // namespace torvale::aax
