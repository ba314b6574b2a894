#include "aliases.h"
