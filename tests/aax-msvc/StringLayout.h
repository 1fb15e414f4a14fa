#pragma once

// Loads the string probe module and checks every AAX_IString call in both directions. Returns the
// exit status: 0 when every call landed in the function it named.
int checkStringLayout (const wchar_t* probePath);
