/*
 * Sets up the public facade on its base class, which either builds the engine from the arguments
 * or adopts a given one, and which stops it on destruction.
 */
#include "communication-sdk/Messenger.h"

#include "messenger/MessengerImpl.h"

#include <utility>

namespace vantorel {

Messenger::Messenger(CoreType coreType, const std::string& storageDirectory, const std::string& tempDirectory,
                     const std::string& sipConfigPath, const std::string& sipFactoryConfigPath,
                     const std::string& rootCaFilePath, const std::string& threadNameSuffix,
                     std::shared_ptr<TransportBase> transport, void* platformData,
                     const std::string& grammarDirectory, std::shared_ptr<LocalKeyHandler> localKeyHandler)
    : MessengerCommon(coreType, storageDirectory, tempDirectory, sipConfigPath, sipFactoryConfigPath,
                      rootCaFilePath, threadNameSuffix, std::move(transport), platformData, grammarDirectory,
                      std::move(localKeyHandler)) {}

// This path attaches no log listener and sets no thread name. The engine must not be null, since
// base methods such as start use it unchecked.
Messenger::Messenger(CoreType coreType, std::shared_ptr<MessengerImpl> engine)
    : MessengerCommon(coreType, std::move(engine)) {}

Messenger::~Messenger() = default;

void Messenger::log(int /*level*/, const char* /*line*/) {}

} // namespace vantorel
