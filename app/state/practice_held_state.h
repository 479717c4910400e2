#pragma once

#include <map>
#include <optional>

#include <QCborMap>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "models/practice/practice_record.h"
#include "models/practice/received_payment.h"
#include "models/practice/record_kind.h"
#include "models/practice/work_template.h"

namespace app {

// Everything the controller holds and a window snapshot carries. Kept in one place so the snapshot
// writes and applies exactly this.
struct PracticeHeldState {
    std::map<RecordKind, QList<PracticeRecord>> loadedRecords;
    std::map<RecordKind, QString> errors;
    // Keys of operations in flight, in the order they were entered.
    QStringList pending;
    bool loading = true;
    bool refreshing = false;
    std::optional<QDateTime> lastSynced;
    QList<QCborMap> members;
    QList<WorkTemplate> workTemplates;
    QList<QCborMap> workTypes;
    bool templatesLoaded = false;
    bool workTypesLoaded = false;
    QList<ReceivedPayment> payments;
    std::optional<QString> paymentsError;
    bool paymentsLoading = false;
    bool paymentsLoaded = false;

    QList<PracticeRecord> records(RecordKind kind) const;
    std::optional<PracticeRecord> find(RecordKind kind, const QString& id) const;
};

} // namespace app
