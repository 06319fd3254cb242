#pragma once

#include "platform/dialogs.h"
#include "platform/registry.h"

namespace settings {

// A value of the wrong type or a failed write ends the step, and the user is
// told in a message box.
template <typename Step>
void ShowingRegistryErrors(Step&& step) {
    try {
        step();
    } catch (const platform::ERegistryException& error) {
        platform::ShowMessage(error.what());
    }
}

}  // namespace settings
