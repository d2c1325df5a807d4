/*
 * Copies the SDK size into strings at construction. The name is inserted last, so a "%1" inside it
 * would stay as it is.
 */
#include "tavimo/models/calls/VideoSize.h"

#include "communication-sdk/VideoSize.h"

VideoSize::VideoSize(const vantorel::VideoSize& size, QObject* parent)
    : QObject(parent), id_(QString::fromStdString(size.name)),
      presentationName_(QStringLiteral("%1x%2 (%3)")
                            .arg(static_cast<std::uint32_t>(size.width))
                            .arg(static_cast<std::uint32_t>(size.height))
                            .arg(id_)) {}
