#pragma once

#include <memory>
#include <optional>

#include <QCborMap>
#include <QCborValue>
#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "core/api_exception.h"

namespace app {

// What the tax slips page holds: the set-up, the source filters, the prepared draft (edited in
// place by the editor) and the flags of its loads and operations.
struct TaxSlipsPageState {
    QString slipType = QStringLiteral("T4");
    QDate yearEnd;
    std::optional<QCborMap> setup;
    // Raised whenever the set-up is replaced; the settings card is built afresh for each.
    int setupGeneration = 0;
    std::optional<QCborMap> prepared;
    // Shared with the editor, which changes it in place.
    std::shared_ptr<QCborMap> draft;
    std::optional<QCborMap> validation;
    QList<QCborMap> accounts;
    QList<QCborMap> journals;
    QList<QCborMap> savedRecipients;
    // Box code to account id, in mapping order (a re-mapped box keeps its place).
    QCborMap paymentOptions;
    QSet<int> selected;
    std::optional<qint64> journalId;
    std::optional<QString> recipientId;
    int dividendType = 0;
    bool includeOpeningBalances = false;
    bool loadingSetup = true;
    bool loadingChoices = false;
    bool working = false;
    bool draftEdited = false;
    std::optional<QString> setupError;
    std::optional<QString> choicesError;
    std::optional<QString> message;
    FieldErrors fieldErrors;
    int draftVersion = 0;
    int sourceVersion = 0;

    // The year end 31 December of the year before today's.
    explicit TaxSlipsPageState(QDate today);

    static const QStringList& slipTypes();
    // "Employment income" for "T4", and so on.
    static QString typeTooltip(const QString& type);

    bool busy() const { return loadingSetup || loadingChoices || working; }
    QString listKey() const;
    int recipientCount() const;
    bool hasSelection() const;
    QString date() const;
    bool canLoad() const;

    // Readers of the service's maps, by key without regard to case.
    static QCborValue field(const QCborMap& map, const QString& key);
    static QCborMap map(const QCborValue& value);
    static QList<QCborMap> maps(const QCborValue& value);
    static std::optional<qint64> id(const QCborMap& map);
    static std::optional<QString> contactId(const QCborMap& map);
    static QCborMap clone(const QCborMap& map);

    // The year end a set-up names, or none when none reads as a date.
    static std::optional<QDate> setupYearEnd(const QCborMap& setup);
    // Drops the mappings of accounts that are not among the accounts.
    void prunePaymentOptions();
    // The prepare request's filters for the slip type.
    QCborMap filters() const;
    // Forgets the draft and what came with it.
    void clearDraft();
    // Marks the draft edited and clears the validation result, the message and the field errors.
    void edited();
    // A deep copy of the draft with its recipient list cut to the selection, in list order (T5
    // whole); none without a draft. Does not check the form or the selection.
    std::optional<QCborMap> reviewCopy() const;

    // The T4A payment boxes: code and built-in label, in order.
    static const QList<std::pair<QString, QString>>& paymentBoxes();
    QString boxLabel(const QString& code, const QString& builtIn) const;
    static QString accountLabel(const QCborMap& account);
    static QString journalLabel(const QCborMap& journal);
    // "<name> · <identification>" of a saved recipient.
    static QString recipientLabel(const QCborMap& recipient);
    QString sourceLabel(const QCborMap& source) const;

    static QString label(const QString& key);
    static QString display(const QCborValue& value);
    static QStringList issues(const QCborValue& value);
    static QStringList fieldErrorLines(const FieldErrors& errors);
};

} // namespace app
