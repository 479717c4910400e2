/*
 * Hands out the build's configured texts as C strings, which AppConfig converts into addresses.
 */
#include "core/app_config_values.h"

namespace app::config_values {

const char* practiceOrigin() {
    return QP_ZRL_API_URL;
}

const char* accountingApiOrigin() {
    return QP_QUORVANE_API_URL;
}

const char* registrationPageAddress() {
    return QP_QUORVANE_REGISTRATION_URL;
}

} // namespace app::config_values
