#include "sqlite_types.h"
