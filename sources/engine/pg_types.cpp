#include "pg_types.h"
