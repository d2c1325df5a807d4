#pragma once

#include <map>
#include <string>

namespace vantorel {

// The sound files the application gives the SDK for its calls: a file path per sound kind.
// The kinds' meanings are agreed between the application and the call handling. The
// application fills the table before handing it to the engine; from then on it is only read.
class AudioResources {
public:
    AudioResources();

    // Replaces a path stored before under the kind.
    void setResource(int kind, std::string path);
    // Empty when the kind has no path.
    std::string getResource(int kind) const;

private:
    std::map<int, std::string> resources_;
};

} // namespace vantorel
