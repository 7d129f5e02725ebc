/*
 * Builds one settings object from the struct's defaults on first call and shares it.
 */
#include "platform/data/format_settings.h"

namespace platform {

const TFormatSettings& DefaultFormatSettings() {
  static const TFormatSettings settings;
  return settings;
}

} // namespace platform
