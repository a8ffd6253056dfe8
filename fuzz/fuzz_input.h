// The fuzz input helpers under their other name: see fuzz/memory_file.h.
#pragma once

#include "fuzz/memory_file.h"
