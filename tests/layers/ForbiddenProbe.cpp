// Must not compile: the document layer cannot see the desktop's headers.
#include "view/LumigroveView.h"

int LayerProbeForbidden()
{
    return 0;
}
