#include "core/completion.h"
