#pragma once

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include <QCborMap>
#include <QString>

#include "models/practice/record_kind.h"

namespace app {

class ControllerCore;
class PracticeBackend;
struct PracticeHeldState;

namespace billing {
struct BillingState;
}

// Saving records: the closed check, the invoice line rules, the pending key, then the backend.
class RecordsArea : public std::enable_shared_from_this<RecordsArea> {
public:
    RecordsArea(std::shared_ptr<ControllerCore> core, std::shared_ptr<PracticeBackend> backend);

    QCoro::Task<> save(RecordKind kind, QCborMap values, std::optional<QString> id);

    // What the billing queries read of the held state.
    static bool billingAvailable(const PracticeHeldState& held);
    static billing::BillingState billingState(const PracticeHeldState& held);

private:
    void validateInvoiceLines(const QCborMap& values, const std::optional<QString>& id) const;

    std::shared_ptr<ControllerCore> m_core;
    std::shared_ptr<PracticeBackend> m_backend;
};

} // namespace app
