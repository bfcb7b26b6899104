// Reading a store as one commit left it, without holding its lock: a read
// that another program's commit overtakes is thrown away and begun again.
#pragma once

#include <functional>

#include "plugin_library.h"

// Calls read() until it ends without StoreOvertaken.  It is tried again for
// as long as the store's wait allows (as record_store_settings gives it;
// none for a store that cannot say) and at least a few times; when every
// try was overtaken, throws StoreOvertaken saying that the store kept
// changing.  read() must begin from nothing each time.  Anything else
// read() throws passes through.
void read_one_state(const StoreHostFunctions &store,
                    const std::function<void()> &read);
