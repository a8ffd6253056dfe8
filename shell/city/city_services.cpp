#include "shell/city/city_services.h"

// The services' first forms keep their calls inline; this file keeps the
// library's list of sources stable as they grow.
