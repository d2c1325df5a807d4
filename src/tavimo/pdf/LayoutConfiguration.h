#pragma once

#include <QString>
#include <cstdint>

// The settings of one variant of the PDF/A export: which attachment details it shows, its
// texts and its page geometry. Lengths are PDF points, font sizes pixel sizes. A plain value,
// copied into each export.
struct LayoutConfiguration {
    // Bits of options.
    static constexpr std::uint32_t kAttachmentHashes = 1u << 0;
    static constexpr std::uint32_t kAttachmentNames = 1u << 1;
    static constexpr std::uint32_t kAttachmentImages = 1u << 2;
    // An attachment shown as an image gets no name or hash line.
    static constexpr std::uint32_t kImagesWithoutDetails = 1u << 3;

    std::uint32_t options = kAttachmentHashes | kAttachmentNames | kAttachmentImages | kImagesWithoutDetails;
    QString accessRights;
    QString pageNumberFormat = QStringLiteral("Page %1 af %2");
    QString dateFormat = QStringLiteral("yyyy-MM-dd");
    QString statisticsFormat = QStringLiteral("%1 messages with %2 words and %3 characters");
    QString allMessagesFormat = QStringLiteral("All messages until export at %1");
    QString rangeFormat = QStringLiteral("Messages from %1 to %2");
    QString filteredRangeFormat = QStringLiteral("Filtered messages between %1 and %2");
    QString notVisibleFormat = QStringLiteral("<Message not visible before %1>");
    QString notReadByText = QStringLiteral("Not read by:");
    QString gapFormat = QStringLiteral("%1 message%2 not included");
    QString replyFormat = QStringLiteral("In response to %1's message at %2");
    double headerHeight = 48.0;
    double footerHeight = 24.0;
    double pageMargin = 36.0;
    int smallFontSize = 7;
    int normalFontSize = 9;
    int largeFontSize = 24;
    int titleFontSize = 36;
    double maxImageHeight = 200.0;
    double gapDotRadius = 3.0;
    double gapPadding = 12.0;
    double gapDotBottomInset = 6.5;
    double gapDotTopInset = 9.5;
    double gapDotSpacing = 12.0;
    // Dots per inch of attachment images in the PDF; a negative value divides each image's
    // pixel size by its magnitude instead.
    double imageResolution = 300.0;
    // The share of the content width that one message may take.
    double messageWidthFraction = 0.8;
};
