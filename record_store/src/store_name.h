// Which engine keeps a store of a given name; see engine_for() in engine.h.
#pragma once

#include "engine.h"
