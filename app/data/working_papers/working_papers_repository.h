#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include <QCborMap>
#include <QCborValue>
#include <QList>
#include <QString>

#include "core/api_client.h"
#include "models/working_papers/working_paper_file.h"
#include "models/working_papers/wp_record.h"

namespace app {

// The working papers' one way to the practice service: builds every path and query, checks every
// answer, pages through collections with guards, loads an annual file and saves a mapping. It
// holds nothing but its request function, which every running operation keeps its own share of:
// an operation may outlive the repository and then fails as its request function fails.
class WorkingPapersRepository {
public:
    // Method, path, query (sent in order), JSON body; answers the decoded JSON (null when empty).
    using RequestFunction = std::function<QCoro::Task<QCborValue>(
        QString method, QString path, std::optional<QueryItems> query, std::optional<QCborValue> body)>;

    explicit WorkingPapersRepository(RequestFunction request);

    // Throws ApiException "Invalid working papers request." unless the request is allowed.
    static void validateRequest(const QString& method, const QString& path);
    // "<EntitySet>(<key>)"; throws FormatError "Select an existing record.".
    static QString bind(const QString& entitySet, qint64 key);

    static constexpr int pageSize = 50;

    // Every page, in the service's order.
    QCoro::Task<QList<WpRecord>> list(QString entitySet, std::optional<QString> filter = std::nullopt,
                                      std::optional<QString> expand = std::nullopt,
                                      QString order = QStringLiteral("Oid"));
    QCoro::Task<WpRecord> get(QString entitySet, qint64 key, std::optional<QString> expand = std::nullopt);
    // The new row's key.
    QCoro::Task<qint64> create(QString entitySet, QCborMap body);
    QCoro::Task<> patch(QString entitySet, qint64 key, QCborMap body);
    // The DELETE of one row ("delete" is taken by the language).
    QCoro::Task<> remove(QString entitySet, qint64 key);

    // The client's annual files, newest year end first.
    QCoro::Task<QList<WpRecord>> engagements(QString clientKey);
    QCoro::Task<WorkingPaperFile> load(qint64 fileKey, std::optional<QString> clientKey,
                                       bool comparative = true);
    QCoro::Task<QList<WpRecord>> issues(qint64 fileKey, std::optional<qint64> itemId = std::nullopt);
    QCoro::Task<QList<WpRecord>> procedures(qint64 itemKey);
    QCoro::Task<> saveMapping(WorkingPaperFile file, qint64 entryKey, qint64 classificationKey,
                              std::optional<qint64> workpaperKey);

    static QString invalidRequestMessage();
    static QString selectRecordMessage();
    static QString repeatedPageMessage();
    static QString invalidCollectionMessage();
    static QString missingKeyMessage();
    static QString changedWhilePagingMessage();
    static QString invalidContinuationMessage();
    static QString incompleteMessage();
    static QString missingRecordMessage();
    static QString unconfirmedSaveMessage();
    static QString otherClientMessage();
    static QString invalidPriorLinkMessage();
    static QString priorNotEarlierMessage();
    static QString mappingChoiceMessage();
    static QString mappingLinkMessage();

private:
    std::shared_ptr<const RequestFunction> m_request;
};

} // namespace app
