#include "TRegistry.h"

TRegistry& Registry()
{
    static TRegistry registry;
    return registry;
}
