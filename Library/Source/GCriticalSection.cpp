// Set-up of the system's lock.
#include "GCriticalSection.h"

#include "GException.h"

GSysCriticalSection::GSysCriticalSection(unsigned /*spinCount*/)
{
    if (section_.error() != 0)
        throw GException(section_.error(), 0);
}
