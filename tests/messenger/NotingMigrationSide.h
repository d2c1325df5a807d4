#pragma once

// A migration side that only notes, in a journal, the steps it is handed; and a factory that
// gives an engine such sides, noting each one it makes.

#include "ThreadTestDoubles.h"
#include "handlers/migration/MigrationHandler.h"
#include "handlers/migration/MigrationType.h"
#include "messenger/MessengerImpl.h"
#include "messenger/requests/MigrationRequests.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace vantorel::test {

class NotingMigrationSide : public MigrationHandler {
public:
    // The detail names what a test wants noted of a request beyond its step and resume flag.
    using Detail = std::function<std::string(const MigrationBaseReq&)>;

    NotingMigrationSide(std::shared_ptr<MessengerImpl> engine, std::shared_ptr<Database> database,
                        std::shared_ptr<ServiceLocator> locator, Journal& journal, Detail detail)
        : MigrationHandler(std::move(engine), std::move(database), std::move(locator)), journal_(journal),
          detail_(std::move(detail)) {}

    bool isAllDone(const std::shared_ptr<MigrationBaseReq>&) override { return false; }
    void onCancelled(const std::shared_ptr<MigrationBaseReq>&) override {}
    void restoreState(const std::shared_ptr<MigrationBaseReq>&) override {}
    void retryStep() override {}
    void onError(const std::shared_ptr<MigrationBaseReq>&, std::int32_t, const std::string&) override {}
    void handleMigrationReq(const std::shared_ptr<MigrationBaseReq>& request) override {
        std::string step;
        if (const auto exported = std::dynamic_pointer_cast<MigrationExportReq>(request)) {
            step = "export " + std::to_string(exported->getState());
        } else if (const auto imported = std::dynamic_pointer_cast<MigrationImportReq>(request)) {
            step = "import " + std::to_string(imported->getState());
        }
        journal_.add(step + (request->isResume() ? " resume" : "") + detail_(*request));
    }

private:
    Journal& journal_;
    Detail detail_;
};

// Makes the engine use noting sides from now on; each side made is noted as "made <type>".
inline void useNotingMigrationSides(MessengerImpl& engine, Journal& journal, NotingMigrationSide::Detail detail) {
    engine.setMigrationHandlerFactory([&journal, detail = std::move(detail)](
                                          MigrationType type, std::shared_ptr<MessengerImpl> owner,
                                          std::shared_ptr<Database> database, std::shared_ptr<ServiceLocator> locator) {
        journal.add("made " + std::to_string(type));
        return std::make_shared<NotingMigrationSide>(std::move(owner), std::move(database), std::move(locator), journal,
                                                     detail);
    });
}

} // namespace vantorel::test
