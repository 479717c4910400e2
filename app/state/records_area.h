#pragma once

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include <QCborMap>
#include <QList>
#include <QString>

#include "models/practice/practice_record.h"
#include "models/practice/record_kind.h"

namespace app {

class ControllerCore;
class PracticeBackend;
struct PracticeHeldState;

namespace billing {
struct BillingIndex;
struct BillingState;
} // namespace billing

// Saving records: the closed check, the invoice line rules, the pending key, then the backend.
class RecordsArea : public std::enable_shared_from_this<RecordsArea> {
public:
    RecordsArea(std::shared_ptr<ControllerCore> core, std::shared_ptr<PracticeBackend> backend);

    QCoro::Task<> save(RecordKind kind, QCborMap values, std::optional<QString> id);

    // What the billing queries read of the held state, with its index.
    static bool billingAvailable(const PracticeHeldState& held);
    billing::BillingState billingState() const;

private:
    void validateInvoiceLines(const QCborMap& values, const std::optional<QString>& id) const;

    std::shared_ptr<ControllerCore> m_core;
    std::shared_ptr<PracticeBackend> m_backend;
    // The billing index and the lists it was built from; the held lists are replaced or detached
    // to change, so the same data means the same index.
    mutable std::shared_ptr<const billing::BillingIndex> m_billingIndex;
    mutable QList<PracticeRecord> m_indexedWorks;
    mutable QList<PracticeRecord> m_indexedTasks;
    mutable QList<PracticeRecord> m_indexedInvoices;
};

} // namespace app
