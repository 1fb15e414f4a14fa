/* Everything lives in png.h; the framework includes this name too. */
#pragma once
