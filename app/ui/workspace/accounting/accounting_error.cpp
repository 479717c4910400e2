/*
 * Turns a caught failure into a sentence for the screen by testing its type; the exception_ptr
 * form rethrows to recover the object and hands it to the other overload.
 */
#include "ui/workspace/accounting/accounting_error.h"

#include "core/api_exception.h"

using namespace Qt::StringLiterals;

namespace app {

QString accountingError(const std::exception& failure) {
    if (const auto* api = dynamic_cast<const ApiException*>(&failure))
        return api->message();
    if (const auto* format = dynamic_cast<const FormatError*>(&failure))
        return format->message();
    return u"Unable to load this client’s accounting. Please try again."_s;
}

QString accountingError(const std::exception_ptr& failure) {
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return accountingError(error);
    } catch (...) {
    }
    // Reached for a null pointer or a thrown value that is no std::exception; a bare
    // std::exception matches neither cast and so gives the fallback.
    return accountingError(std::exception());
}

} // namespace app
