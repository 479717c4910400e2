#pragma once

#include <memory>
#include <optional>

#include <QCborMap>
#include <QHash>

#include "core/json_text.h"
#include "data/accounting/client_accounting_repository.h"
#include "data/accounting/tax_slips_repository.h"
#include "state/app_services.h"
#include "support/fake_accounting_service.h"
#include "support/practice_fixture.h"

namespace testing {

// The practice fixture joined to the fake accounting service: the engine's services build the
// real gateway on the accounting fake's origin and hold the real tax slip allow-list, and the
// practice fake answers each linked client's link read and key store.
class AccountingFixture {
public:
    explicit AccountingFixture(PracticeFixture::Mode mode = PracticeFixture::Mode::signedIn)
        : practice(mode) {
        app::AppServices& services = practice.auth->services();
        services.gateChecks.setTaxSlipsCheck(&app::TaxSlipsRepository::validateRequest);
        const app::Clock* clock = &services.clock;
        const QUrl origin = accounting.origin();
        services.accountingGatewayFactory =
            [clock, origin](std::unique_ptr<app::ApiClient>, app::ApiClient& practiceApi,
                            const QString& token) -> std::unique_ptr<app::AccountingGateway> {
            return std::make_unique<app::ClientAccountingRepository>(std::make_unique<app::ApiClient>(origin),
                                                                     practiceApi, token,
                                                                     [clock] { return clock->now(); });
        };
        accounting.now = [clock] {
            return clock->now();
        };
    }

    app::PracticeController& controller() { return *practice.controller; }
    app::Clock& clock() { return practice.auth->services().clock; }

    // A client whose link read answers this key (none: no "ApiKey") and, with a registered name,
    // a registration object. The key store replaces the key.
    void link(const QString& clientId, std::optional<QString> apiKey,
              std::optional<QString> registeredName = std::nullopt,
              const QString& companyName = QStringLiteral("Acme Books")) {
        using namespace Qt::StringLiterals;
        auto client =
            std::make_shared<QCborMap>(QCborMap{{u"Oid"_s, clientId}, {u"CompanyName"_s, companyName}});
        if (apiKey)
            client->insert(u"ApiKey"_s, *apiKey);
        client->insert(u"RegisterQuorvaneAccounts"_s,
                       registeredName
                           ? QCborValue(QCborMap{{u"Oid"_s, 1}, {u"CompanyName"_s, *registeredName}})
                           : QCborValue(nullptr));
        m_clients.insert(clientId, client);
        const QString path = u"/api/odata/Client/"_s + clientId;
        practice.fake.setRouteHandler("GET", path, [client](const RecordedRequest&) {
            return FakeAnswer::json(200, app::json_text::write(*client));
        });
        practice.fake.setRouteHandler("PATCH", path, [client](const RecordedRequest& request) {
            const QCborMap body = app::json_text::parse(QString::fromUtf8(request.body)).toMap();
            client->insert(u"ApiKey"_s, body.value(u"ApiKey"_s));
            return FakeAnswer{.status = 204};
        });
    }

    // Link reads of the practice service and authentications of the accounting service so far.
    int linkReads() const {
        int count = 0;
        for (const auto& request : practice.fake.requests())
            count += request.method == "GET" && request.path.startsWith(QStringLiteral("/api/odata/Client/"));
        return count;
    }
    int authentications() const { return countOf("/api/Authentication/AuthenticateApiKey"); }
    int countOf(const char* path) const {
        int count = 0;
        for (const auto& request : accounting.http.requests())
            count += request.path == QString::fromLatin1(path);
        return count;
    }

    // Declared first: the controller (and its gateway) goes before the fake.
    FakeAccountingService accounting;
    PracticeFixture practice;

private:
    QHash<QString, std::shared_ptr<QCborMap>> m_clients;
};

} // namespace testing
