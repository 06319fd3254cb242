#pragma once

// A settings file that cannot be read or written costs the remembered answer
// or trust, never the run: the user is told.

#include "platform/core/registry.h"
#include "platform/desktop/dialogs.h"

namespace app {

template <typename Work>
void TellingRegistryErrors(Work work) {
    try {
        work();
    } catch (const platform::ERegistryException& e) {
        platform::ShowMessage(e.what());
    }
}

}  // namespace app
