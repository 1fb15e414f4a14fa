/* The interface header compiled as C, as a host written in C sees it. */
#include "TorvaleAaxHost.h"

#include <stddef.h>

size_t torvaleAaxLayoutSeenFromC (int which)
{
    switch (which)
    {
        case 0:
            return sizeof (TvAaxCollection);
        case 1:
            return sizeof (TvAaxEffectParametersFunctions);
        case 2:
            return sizeof (TvAaxGuiFunctions);
        case 3:
            return offsetof (TvAaxTraceEvent, editorStillOpen);
        case 4:
            return sizeof (TvAaxParameterInfo);
        case 5:
            return offsetof (TvAaxController, getTransportState);
        default:
            return 0;
    }
}
