#pragma once

#include "communication-sdk/Attachment.h"

#include <memory>

namespace vantorel {

class DatabaseResultRow;
class MessengerImpl;

// An attachment that carries a geographic position. It travels and is stored like any
// attachment; its content is the compact JSON object {"altitude":..,"latitude":..,"longitude":..}.
class Location : public Attachment {
public:
    // The content type of a location.
    static constexpr int kContentType = 700;

    // A location held in memory, ready to be sent.
    Location(double latitude, double longitude, double altitude, std::weak_ptr<MessengerImpl> engine);
    // All coordinates 0; for filling from a row.
    explicit Location(std::weak_ptr<MessengerImpl> engine);
    ~Location() override;

    // From a row of the attachment queries; the coordinates are read from the stored content.
    static std::shared_ptr<Location> createFromDatabase(const DatabaseResultRow& row,
                                                        std::weak_ptr<MessengerImpl> engine);

    double getLatitude() const { return latitude_; }
    double getLongitude() const { return longitude_; }
    double getAltitude() const { return altitude_; }

protected:
    // Content that is not an object with the three numbers gives 0, 0, 0 and a warning (an
    // empty content gives them without one). Never throws.
    void parseContent() override;

private:
    double latitude_ = 0;
    double longitude_ = 0;
    double altitude_ = 0;
};

} // namespace vantorel
