#pragma once

#include "TorvaleAaxHost.h"

#include <cstdint>

namespace torvale::aax
{
// Hands the host the plug-in's collection: one effect with its names, category, procedures, meters
// and one component per pair of stem formats the processor accepts. A temporary processor answers
// the questions and is gone before this returns.
TvAaxResult describePlugin (const TvAaxCollection& collection);

// The effect category of the build's identity, as category bits: either a number or names such as
// "..._Dynamics", several joined with '|'; a name not known adds nothing.
uint32_t categoryFromIdentity (const char* identityText);

// The two classes a host can create through the class factory, by procedure.
TvAaxClassId classIdForProcedure (uint32_t procedureId);
TvAaxProcedure procedureFor (uint32_t procedureId);
} // namespace torvale::aax
