#include "sql_params.h"
