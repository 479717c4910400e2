/*
 * Turns a held practice state into one CBOR map and reads such a map back into a fresh state, so
 * that windows can share it. windowSnapshot writes the keys that appliedWindowSnapshot reads, so a
 * key renamed in one must be renamed in the other; isDemo and workingPapersIdentity are written
 * but not read back here. The reader throws FormatError when a list, map or text has the wrong
 * shape, while a flag that is not true reads as false and a load error that is not text is passed
 * over. The two lookups at the end search the loaded records of one kind.
 */
#include "state/window_snapshot.h"

#include <QCborArray>

#include "core/api_exception.h"
#include "core/json_text.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// The key stays in the snapshot with a null value, which textOrNullOf turns back into an empty
// optional.
QCborValue textOrNull(const std::optional<QString>& text) {
    return text ? QCborValue(*text) : QCborValue(nullptr);
}

// Flags count as true only when they are exactly the truth value true.
bool exactlyTrue(const QCborMap& snapshot, const QString& key) {
    // A missing key gives an undefined value and so counts as false, as do the number 1 and the
    // text "true".
    return snapshot.value(key).isTrue();
}

// A missing key arrives here as undefined, which is no array, so it throws just as a wrong type
// does.
QCborArray requiredList(const QCborValue& value, const QString& what) {
    if (!value.isArray())
        throw FormatError(u"The window snapshot holds no list of "_s + what + u"."_s);
    return value.toArray();
}

// A list of maps, or missing or null (then empty).
QCborArray optionalList(const QCborValue& value, const QString& what) {
    // Only absence is forgiven: a value that is present but is not a list still throws through
    // requiredList.
    if (value.isNull() || value.isUndefined())
        return {};
    return requiredList(value, what);
}

// Keeps the order of the list and throws at the first entry that is not a map, so a caller gets
// either the full list or nothing.
QList<QCborMap> mapsOf(const QCborArray& list, const QString& what) {
    QList<QCborMap> maps;
    maps.reserve(list.size());
    for (const QCborValue& entry : list) {
        if (!entry.isMap())
            throw FormatError(u"The window snapshot holds an entry of "_s + what + u" that is not a map."_s);
        maps.append(entry.toMap());
    }
    return maps;
}

// An empty text stays a text and is not turned into nullopt; a number, flag, list or map throws.
std::optional<QString> textOrNullOf(const QCborValue& value, const QString& what) {
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isString())
        throw FormatError(u"The window snapshot’s "_s + what + u" is neither text nor null."_s);
    return value.toString();
}

} // namespace

QCborMap windowSnapshot(const PracticeHeldState& held, bool isDemo, const QString& identity) {
    QCborMap records;
    // A key is written for each kind, with an empty list when nothing is loaded, because the
    // reader demands a list for every kind. A kind that was not loaded therefore arrives in the
    // other window as loaded and empty.
    for (RecordKind kind : allRecordKinds) {
        QCborArray list;
        const auto it = held.loadedRecords.find(kind);
        if (it != held.loadedRecords.end()) {
            for (const PracticeRecord& record : it->second)
                list.append(record.json());
        }
        records.insert(name(kind), list);
    }
    QCborArray members;
    for (const QCborMap& member : held.members)
        members.append(member);
    QCborArray templates;
    for (const WorkTemplate& workTemplate : held.workTemplates)
        templates.append(workTemplate.json());
    QCborArray workTypes;
    for (const QCborMap& workType : held.workTypes)
        workTypes.append(workType);
    QCborArray payments;
    for (const ReceivedPayment& payment : held.payments)
        payments.append(payment.json());
    QCborMap errors;
    // Unlike the records, a kind without an error gets no key at all. The map itself is still
    // inserted when empty, since the reader requires it.
    for (RecordKind kind : allRecordKinds) {
        if (const auto it = held.errors.find(kind); it != held.errors.end())
            errors.insert(name(kind), it->second);
    }
    QCborArray pending;
    for (const QString& key : held.pending)
        pending.append(key);

    QCborMap snapshot;
    snapshot.insert(u"records"_s, records);
    snapshot.insert(u"members"_s, members);
    snapshot.insert(u"workTemplates"_s, templates);
    snapshot.insert(u"workTypes"_s, workTypes);
    snapshot.insert(u"payments"_s, payments);
    snapshot.insert(u"paymentsLoaded"_s, held.paymentsLoaded);
    snapshot.insert(u"paymentsLoading"_s, held.paymentsLoading);
    snapshot.insert(u"paymentsError"_s, textOrNull(held.paymentsError));
    snapshot.insert(u"templatesLoaded"_s, held.templatesLoaded);
    snapshot.insert(u"workTypesLoaded"_s, held.workTypesLoaded);
    snapshot.insert(u"errors"_s, errors);
    snapshot.insert(u"pending"_s, pending);
    snapshot.insert(u"loading"_s, held.loading);
    snapshot.insert(u"refreshing"_s, held.refreshing);
    snapshot.insert(u"isDemo"_s, isDemo);
    snapshot.insert(u"workingPapersIdentity"_s, identity);
    // Local time with milliseconds and no offset, such as 2024-03-05T14:07:09.250. The reader
    // takes a text without an offset as local time, so both sides must be in the same time zone to
    // mean the same moment.
    snapshot.insert(u"lastSynced"_s,
                    held.lastSynced
                        ? QCborValue(held.lastSynced->toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s))
                        : QCborValue(nullptr));
    return snapshot;
}

// Starts from a copy of the current state, so a field that the snapshot does not carry keeps its
// value. The current state is only read; a throw at any step drops the half-built copy.
PracticeHeldState appliedWindowSnapshot(const PracticeHeldState& current, const QCborMap& snapshot) {
    // Everything is read into a new state first, so a malformed snapshot changes nothing.
    PracticeHeldState next = current;

    const QCborValue records = snapshot.value(u"records"_s);
    if (!records.isMap())
        throw FormatError(u"The window snapshot holds no records."_s);
    next.loadedRecords.clear();
    const QCborMap recordLists = records.toMap();
    // The loop runs over the known kinds and not over the map's keys: an unknown key is ignored,
    // and a known kind without a list throws.
    for (RecordKind kind : allRecordKinds) {
        // One pass straight into records: after a reload every entry is a tree not seen before.
        const QCborArray maps = requiredList(recordLists.value(name(kind)), name(kind) + u" records"_s);
        // The subscript creates the entry even for an empty list, so after this loop the records
        // of every kind count as loaded.
        QList<PracticeRecord>& list = next.loadedRecords[kind];
        list.reserve(maps.size());
        for (const QCborValueConstRef entry : maps) {
            if (!entry.isMap())
                throw FormatError(u"The window snapshot holds an entry of "_s + name(kind) +
                                  u" that is not a map."_s);
            list.emplaceBack(kind, entry.toMap());
        }
    }

    // Members are required, whereas work templates, work types and payments may be missing and
    // then become empty lists.
    next.members = mapsOf(requiredList(snapshot.value(u"members"_s), u"members"_s), u"members"_s);

    next.workTemplates.clear();
    for (const QCborMap& map :
         mapsOf(optionalList(snapshot.value(u"workTemplates"_s), u"work templates"_s), u"work templates"_s))
        next.workTemplates.append(WorkTemplate(map));

    next.workTypes = mapsOf(optionalList(snapshot.value(u"workTypes"_s), u"work types"_s), u"work types"_s);
    next.templatesLoaded = exactlyTrue(snapshot, u"templatesLoaded"_s);
    next.workTypesLoaded = exactlyTrue(snapshot, u"workTypesLoaded"_s);

    // A payment reads its sums and day when it is made; one still on the tree held at its place is
    // kept as it is, so a push reads only the payments that changed.
    next.payments.clear();
    const QList<QCborMap> paymentMaps =
        mapsOf(optionalList(snapshot.value(u"payments"_s), u"payments"_s), u"payments"_s);
    next.payments.reserve(paymentMaps.size());
    // The comparison is by position. With A, B, C held and A, B2, C arriving, where A and C still
    // share their trees, only B2 is built anew; a payment inserted at the front shifts the others,
    // so they are read again. The index test covers a snapshot with more payments than are held.
    for (qsizetype i = 0; i < paymentMaps.size(); ++i) {
        const QCborMap& map = paymentMaps.at(i);
        if (i < current.payments.size() && json_text::sharesTree(current.payments.at(i).json(), map))
            next.payments.append(current.payments.at(i));
        else
            next.payments.append(ReceivedPayment(map));
    }
    next.paymentsLoaded = exactlyTrue(snapshot, u"paymentsLoaded"_s);
    next.paymentsLoading = exactlyTrue(snapshot, u"paymentsLoading"_s);
    next.paymentsError = textOrNullOf(snapshot.value(u"paymentsError"_s), u"payments error"_s);

    // An empty map is the way to say that nothing failed; a missing one is malformed.
    const QCborValue errors = snapshot.value(u"errors"_s);
    if (!errors.isMap())
        throw FormatError(u"The window snapshot holds no load errors."_s);
    next.errors.clear();
    for (RecordKind kind : allRecordKinds) {
        const QCborValue text = errors.toMap().value(name(kind));
        // Errors were cleared above, so a kind with no text here ends without an error, even if
        // the current state had one.
        if (text.isString())
            next.errors[kind] = text.toString();
    }

    next.pending.clear();
    for (const QCborValue& key : requiredList(snapshot.value(u"pending"_s), u"pending keys"_s)) {
        if (!key.isString())
            throw FormatError(u"The window snapshot holds a pending key that is not text."_s);
        // Repeated keys collapse into their first place: a, b, a becomes a, b.
        if (!next.pending.contains(key.toString()))
            next.pending.append(key.toString());
    }

    next.loading = exactlyTrue(snapshot, u"loading"_s);
    next.refreshing = exactlyTrue(snapshot, u"refreshing"_s);

    next.lastSynced.reset();
    // Two kinds of bad input differ here: a value that is not text throws, while a text that is no
    // date just leaves the sync time unset.
    if (const auto synced = textOrNullOf(snapshot.value(u"lastSynced"_s), u"last sync"_s)) {
        const QDateTime parsed = QDateTime::fromString(*synced, Qt::ISODateWithMs);
        // A text that does carry an offset or a Z is converted, so the held time is local either
        // way.
        if (parsed.isValid())
            next.lastSynced = parsed.toLocalTime();
    }

    return next;
}

// A kind that is not loaded and a kind loaded without records both give an empty list; the caller
// cannot tell them apart here.
QList<PracticeRecord> PracticeHeldState::records(RecordKind kind) const {
    const auto it = loadedRecords.find(kind);
    return it == loadedRecords.end() ? QList<PracticeRecord>() : it->second;
}

// Searches from the front and returns a copy of the first match, so changing the result does not
// change the held record.
std::optional<PracticeRecord> PracticeHeldState::find(RecordKind kind, const QString& id) const {
    const auto it = loadedRecords.find(kind);
    if (it == loadedRecords.end())
        return std::nullopt;
    // A text Oid, the usual form, is compared in place: no text is made for each record passed.
    const QCborValue wanted(id);
    for (const PracticeRecord& record : it->second) {
        const auto oid = record.json().constFind("Oid"_L1);
        const bool text = oid != record.json().constEnd() && oid.value().isString();
        // Only an Oid that is missing or is not text goes through record.id(), which gives the
        // record's own reading of its id to compare with.
        if (text ? oid.value() == wanted : record.id() == id)
            return record;
    }
    return std::nullopt;
}

} // namespace app
