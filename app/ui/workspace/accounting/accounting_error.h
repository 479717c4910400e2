#pragma once

#include <exception>

#include <QString>

namespace app {

// The sentence an accounting screen shows for a failure: the message of an ApiException (the
// accounting variant included) or of a format error, else a fallback of its own.
QString accountingError(const std::exception_ptr& failure);
QString accountingError(const std::exception& failure);

} // namespace app
