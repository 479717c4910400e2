#pragma once

#include "core/api_exception.h"

namespace app {

// A failure of the accounting service or its gateway. The practice controller never signs anybody
// out for it, whatever its status.
class AccountingApiException : public ApiException {
public:
    using ApiException::ApiException;
};

} // namespace app
