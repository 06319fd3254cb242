#pragma once

// The Options key as the settings file keeps it: the program-wide option
// values and, below it, the extensions sent in ASCII mode. The registry
// accessor is the caller's; a failure of the file raises
// platform::ERegistryException.

#include "platform/core/registry.h"
#include "settings/global_settings.h"

namespace settings {

// Each value the key holds replaces the one given; a missing key or value
// leaves it as it is.
void ReadOptions(platform::TRegistry& registry, TGlobalSettings& options, TExtensionList& extensions);
// The Extensions key is emptied and filled again in the same rewrite of the
// file (inside the caller's ChangeWhole), so that no moment leaves it empty
// on disk.
void WriteOptions(platform::TRegistry& registry, const TGlobalSettings& options, const TExtensionList& extensions);

}  // namespace settings
