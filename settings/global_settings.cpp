/*
 * Defines the one program-wide set of option values, which starts with the defaults.
 */
#include "settings/global_settings.h"

namespace settings {

TGlobalSettings GlobalSettings;

}  // namespace settings
