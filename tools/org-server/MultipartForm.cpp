/*
 * Reads form fields out of a request by parsing its Content-Type and raw body afresh on each call,
 * so no state is kept between calls. Both functions return copies, which stay valid after the
 * parsed form is gone.
 */
#include "MultipartForm.h"

#include "ReceivedForm.h"

namespace orgserver {

std::optional<std::vector<std::pair<std::string, std::string>>> formParts(const httplib::Request& request) {
    const std::optional<ReceivedForm> form =
        ReceivedForm::parse(request.get_header_value("Content-Type"), request.body);
    if (!form) {
        return std::nullopt;
    }
    std::vector<std::pair<std::string, std::string>> parts;
    for (const ReceivedForm::Part& part : form->parts()) {
        parts.emplace_back(part.name, part.data);
    }
    return parts;
}

std::optional<std::string> formValue(const httplib::Request& request, const std::string& name) {
    const std::optional<ReceivedForm> form =
        ReceivedForm::parse(request.get_header_value("Content-Type"), request.body);
    if (!form) {
        return std::nullopt;
    }
    const ReceivedForm::Part* part = form->part(name);
    // The pointer leads into the local form, so the data is copied before the form is destroyed.
    return part != nullptr ? std::optional<std::string>(part->data) : std::nullopt;
}

} // namespace orgserver
