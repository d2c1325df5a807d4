#pragma once

namespace vantorel {

// The method of a request, as the endpoint table and the handlers number it.
enum HttpMethod : int {
    HttpMethodGet = 0,
    HttpMethodPost = 1,
    HttpMethodPut = 2,
    HttpMethodDelete = 3,
};

} // namespace vantorel
