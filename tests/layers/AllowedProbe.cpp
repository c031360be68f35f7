// Compiles: a document-layer source may use its own layer and the framework.
#include "doc/LumigroveDoc.h"

int LayerProbeAllowed()
{
    return CLumigroveDoc().GetPictureCount();
}
