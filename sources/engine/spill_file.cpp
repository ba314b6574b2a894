#include "spill_file.h"
