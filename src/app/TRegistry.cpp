/*
 * Function-local statics, created on the first call and shared by the whole process.
 */
#include "TRegistry.h"

TRegistry& Registry()
{
    static TRegistry registry;
    return registry;
}

QMutex& LiveRoomLock()
{
    static QMutex lock;
    return lock;
}
