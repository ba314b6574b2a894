#include "keyset_navigator.h"
