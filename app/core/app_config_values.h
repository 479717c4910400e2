#pragma once

// The build's configured texts, compiled into their own small library so a build can swap them.
namespace app::config_values {

const char* practiceOrigin();
const char* accountingApiOrigin();
const char* registrationPageAddress();

} // namespace app::config_values
