/*
 * Ties the implementation's lifetime to the exported factory's.
 */
#include "ComSdkBackendFactory.h"

#include "ComSdkBackendFactoryImpl.h"

ComSdkBackendFactory::ComSdkBackendFactory(vantorel::Messenger* messenger)
    : impl(std::make_unique<ComSdkBackendFactoryImpl>(messenger)) {}

// Defaulted here because unique_ptr's deleter needs the complete type.
ComSdkBackendFactory::~ComSdkBackendFactory() = default;
